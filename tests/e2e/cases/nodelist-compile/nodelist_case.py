"""Helpers of the nodelist cases (the other nodelist-* cases call it as
../nodelist-compile/nodelist_case.py), run in the scratch folder.

    copy FIXTURE DEST      copies a shared fixture (path below fixtures/)
    msgs FOLDER ADDRESS..  writes 1.msg, 2.msg, ... to each address
    absent PATH..          fails when one of the files exists
    v7 DIR BASE ADDRESS=PASSWORD..
                           writes a Version 7 nodelist (BASE.NDX, BASE.DAT)
                           listing those nodes

The shared fixtures are found through ZELNOR_FIXTURES, else as shared/fixtures
beside the project folder (or beside any folder above it, else in
/work/shared), so no nodelist is kept in the cases themselves.
"""
import os
import shutil
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
import fido_files  # noqa: E402


def fixtures_root():
    named = os.environ.get("ZELNOR_FIXTURES")
    if named:
        return named
    here = os.path.dirname(os.path.abspath(__file__))
    while True:
        candidate = os.path.join(here, "shared", "fixtures")
        if os.path.isdir(candidate):
            return candidate
        parent = os.path.dirname(here)
        if parent == here:
            break
        here = parent
    if os.path.isdir("/work/shared/fixtures"):
        return "/work/shared/fixtures"
    sys.exit("no shared/fixtures found above " + os.path.dirname(os.path.abspath(__file__)))


def copy(fixture, dest):
    source = os.path.join(fixtures_root(), fixture)
    if os.path.dirname(dest):
        os.makedirs(os.path.dirname(dest), exist_ok=True)
    shutil.copyfile(source, dest)


def parse(address):
    zone, rest = address.split(":")
    net, rest = rest.split("/")
    node, _, point = rest.partition(".")
    return int(zone), int(net), int(node), int(point or 0)


def message(origin, dest, number):
    """A stored message (190-byte header, then the text) from the sysop at
    origin to "Node <n>" at dest, with INTL and the point kludges."""
    origin_address, dest_address = parse(origin), parse(dest)
    oz, onet, onode, opoint = origin_address
    dz, dnet, dnode, dpoint = dest_address
    text = b"\x01INTL %d:%d/%d %d:%d/%d\r" % (dz, dnet, dnode, oz, onet, onode)
    if opoint:
        text += b"\x01FMPT %d\r" % opoint
    if dpoint:
        text += b"\x01TOPT %d\r" % dpoint
    return fido_files.stored_message(origin_address, dest_address, "Sysop", b"Node %d" % number, "Hello",
                                     text + b"Hello,\r", 0x0101)


def msgs(folder, addresses):
    os.makedirs(folder, exist_ok=True)
    for number, dest in enumerate(addresses, 1):
        with open(os.path.join(folder, "%d.msg" % number), "wb") as f:
            f.write(message("2:240/100", dest, number))


def version7(folder, base, entries):
    """A Version 7 index of one leaf block (keys of 8 bytes, in order) and the
    node records it points to."""
    nodes = sorted((parse(address), password.encode()) for address, password in
                   (entry.split("=", 1) for entry in entries))
    records = b""
    refs = b""
    keys = b""
    keys_at = 16 + 8 * len(nodes)
    for i, ((zone, net, node, point), password) in enumerate(nodes):
        refs += struct.pack("<HHI", keys_at + 8 * i, 8, len(records))
        keys += struct.pack("<4H", zone, net, node, point)
        records += struct.pack("<7H8B", zone, net, node, 0, 0, 0, 0, 0, 0, len(password), 0, 0, 0, 0, 0)
        records += password
    control = struct.pack("<HIIIIIHH", 512, 1, 1, 1, 1, 0, 1, 0).ljust(512, b"\0")
    leaf = (struct.pack("<IIIHH", 0xFFFFFFFF, 0, 0, len(nodes), keys_at) + refs + keys).ljust(512, b"\0")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, base + ".NDX"), "wb") as f:
        f.write(control + leaf)
    with open(os.path.join(folder, base + ".DAT"), "wb") as f:
        f.write(records)


def main(argv):
    if argv[0] == "copy":
        for i in range(1, len(argv), 2):
            copy(argv[i], argv[i + 1])
    elif argv[0] == "msgs":
        msgs(argv[1], argv[2:])
    elif argv[0] == "v7":
        version7(argv[1], argv[2], argv[3:])
    elif argv[0] == "absent":
        there = [p for p in argv[1:] if os.path.exists(p)]
        if there:
            sys.exit("should not exist: " + " ".join(there))
    else:
        sys.exit("unknown action " + argv[0])


if __name__ == "__main__":
    main(sys.argv[1:])
