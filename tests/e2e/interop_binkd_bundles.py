#!/usr/bin/env python3
"""Bundles that PACKPKT makes, sent by binkd as their flow lines say.

PACKPKT packs two packets of 2:280/5 with `zip -j -m` (a "#" line in the
node's .clo flow file), two of 2:280/6 with `arj m -e -y` (a "#" line in
its .flo) and attaches the packet of 2:280/7, which has no packer, as it is
(a "^" line). `arj l` lists the arj bundle. binkd then sends the outbound
over loopback to a second binkd that presents all three addresses: each
bundle and the packet must arrive byte for byte, the bundles be truncated
("#"), the packet deleted ("^") and the flow files be done with. What
arrived unpacks (unzip, arj) into the very packets that were packed.

binkd, zip, unzip and arj are installed when missing and this runs as root
with apt-get; otherwise the test is skipped (exit 77).
"""

import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import fido_files  # noqa: E402
from peers import binkd_session, need_tools, read, tool, zelnor_env  # noqa: E402


def packet(node, texts):
    """A type 2+ packet 2:280/1 -> 2:280/<node>, one netmail per text."""
    us, them = (2, 280, 1), (2, 280, node)
    body = b"".join(fido_files.packed_message(us, them, "Sysop", "Zelnor", "bundle test",
                                              "\x01INTL 2:280/%d 2:280/1\r%s\r" % (node, text),
                                              date="17 Dec 26  09:00:00") for text in texts)
    return fido_files.packet(us, them, body, when=(2026, 11, 17, 9, 0, 0))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--scratch", required=True)
    args = parser.parse_args()
    need_tools({"binkd": "binkd", "zip": "zip", "unzip": "unzip", "arj": "arj"})
    binary = os.path.abspath(args.binary)
    d = os.path.abspath(args.scratch)
    shutil.rmtree(d, ignore_errors=True)
    for sub in ("pack", "out", "in", "tmp", "rin", "rtmp", "rout", "unzip", "unarj"):
        os.makedirs(os.path.join(d, sub))
    pack = os.path.join(d, "pack")

    packets = {
        "00000001.pkt": packet(5, ["first for five"]),
        "00000002.pkt": packet(5, ["second for five"]),
        "00000003.pkt": packet(6, ["first for six"]),
        "00000004.pkt": packet(6, ["second for six"]),
        "00000005.pkt": packet(7, ["the only one for seven"]),
    }
    for name, data in packets.items():
        with open(os.path.join(pack, name), "wb") as f:
            f.write(data)

    with open(os.path.join(d, "Zelnor.cfg"), "w") as f:
        f.write("LOGFILE zelnor.log\nMAINADDRESS 2:280/1\nBINKAREA out BINK\nPKTAREA pack PACK\n"
                "PACKER ZIP zip -j -m\nPACKER ARJ arj m -e -y\n"
                "DATA ADDRESSPACKER AP\n2:280/5 ZIP CRASH\n2:280/6 ARJ\n#END# DATA\n"
                "PACKPKT PACK BINK AP\n")
    r = subprocess.run([binary], cwd=d, env=zelnor_env(d), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    if r.returncode != 0:
        print(r.stdout.decode("latin1"))
        print("FAIL: zelnor exit code %d" % r.returncode)
        return 1

    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    def flow_lines(name):
        path = os.path.join(d, "out", name)
        return read(path).decode("latin1").split("\r\n")[:-1] if os.path.exists(path) else None

    left = sorted(os.listdir(pack))
    bundles = [n for n in left if not n.endswith(".pkt")]
    check(len(bundles) == 2 and left[:1] == ["00000005.pkt"] and len(left) == 3,
          "the pack directory holds %s" % left)
    lines5, lines6, lines7 = flow_lines("01180005.clo"), flow_lines("01180006.flo"), flow_lines("01180007.flo")
    check(lines5 is not None and len(lines5) == 1 and lines5[0].startswith("#" + pack + "/"),
          "the .clo of 2:280/5 holds %s" % lines5)
    check(lines6 is not None and len(lines6) == 1 and lines6[0].startswith("#" + pack + "/"),
          "the .flo of 2:280/6 holds %s" % lines6)
    check(lines7 == ["^" + pack + "/00000005.pkt"], "the .flo of 2:280/7 holds %s" % lines7)
    if failures:
        print("\n".join("FAIL: " + x for x in failures))
        return 1
    zip_bundle, arj_bundle = os.path.basename(lines5[0][1:]), os.path.basename(lines6[0][1:])
    listing = subprocess.run([tool("arj"), "l", os.path.join(pack, arj_bundle)], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT).stdout.decode("latin1").upper()
    check("00000003.PKT" in listing and "00000004.PKT" in listing and "2 FILES" in listing,
          "arj l does not list both packets:\n" + listing)
    sent = {zip_bundle: read(os.path.join(pack, zip_bundle)), arj_bundle: read(os.path.join(pack, arj_bundle)),
            "00000005.pkt": packets["00000005.pkt"]}

    if not binkd_session(d, d + "/out", ["2:280/5", "2:280/6", "2:280/7"]):
        print("FAIL: the receiving binkd did not listen")
        return 1

    rin = os.path.join(d, "rin")
    arrived = sorted(os.listdir(rin))
    for name, data in sent.items():
        p = os.path.join(rin, name)
        check(os.path.isfile(p) and read(p) == data, "%s did not arrive byte for byte (arrived: %s)" % (name, arrived))
    for name in (zip_bundle, arj_bundle):
        p = os.path.join(pack, name)
        check(os.path.isfile(p) and os.path.getsize(p) == 0, "the # bundle %s was not truncated" % name)
    check(not os.path.exists(os.path.join(pack, "00000005.pkt")), "the ^ packet was not deleted")
    for name in ("01180005.clo", "01180006.flo", "01180007.flo"):
        check(not os.path.exists(os.path.join(d, "out", name)), "the flow file %s was not done" % name)

    # What arrived unpacks into the packets that were packed.
    if os.path.isfile(os.path.join(rin, zip_bundle)):
        subprocess.run(["unzip", "-q", "-o", "-d", os.path.join(d, "unzip"), os.path.join(rin, zip_bundle)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    if os.path.isfile(os.path.join(rin, arj_bundle)):
        subprocess.run([tool("arj"), "e", "-y", os.path.join(rin, arj_bundle), os.path.join(d, "unarj") + "/"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    for folder, names in (("unzip", ("00000001.pkt", "00000002.pkt")), ("unarj", ("00000003.pkt", "00000004.pkt"))):
        got = {n.lower(): read(os.path.join(d, folder, n)) for n in os.listdir(os.path.join(d, folder))}
        check(got == {n: packets[n] for n in names}, "%s did not give back %s: %s" % (folder, names, sorted(got)))

    if failures:
        print("\n".join("FAIL: " + x for x in failures))
        return 1
    print("ok interop binkd bundles")
    return 0


if __name__ == "__main__":
    sys.exit(main())
