#!/usr/bin/env python3
"""The real packets of the fixtures (written by other FidoNet software) are
read message for message as crashmail, a real tosser, tosses them.

For every packet, in a scratch folder of its own:
  - crashmail TOSSes it: netmail into a *.msg netmail folder (NOROUTE, every
    destination of the packet one of its AKAs), echomail into a *.msg folder
    per area tag;
  - Zelnor reads it through a PKTAREA that a SCAN MOVEs into a FIDOAREA;
then the messages are compared in packet order.

Compared per message: from and to names, subject, body lines and kludges,
the addresses (net/node in the header; zones and points as the INTL, FMPT
and TOPT kludges give them) and the attributes.

What each tosser adds or takes away by design, and is left out:
  - Via lines: each tosser adds its own (Zelnor on MOVE, crashmail on
    netmail import).
  - Attributes: crashmail sets Sent on every message it imports (so that
    its own scanner never sends it again) and clears Local; Zelnor clears
    Local (mail from a packet is never this system's own) and keeps every
    other bit of the packed word, Sent included. The bits compared are the
    whole word less Local (0x0100) and Sent (0x0008).
  - Addresses of netmail: a *.msg header holds net and node; crashmail also
    fills the zone and point words after the date (dest zone, orig zone,
    dest point, orig point), which Zelnor's folder leaves 0 and keeps in the
    INTL, FMPT and TOPT kludges. Compared: zone:net/node.point of both ends
    as header and kludges give them (INTL zones, else the packet's zone),
    and crashmail's zone and point words must say the same.
  - Echomail (the messages with an AREA: line) is no netmail: crashmail
    imports it into the folder of its area (one per tag here), without the
    AREA: line, with 0 for every address of the header, SEEN-BY and PATH
    rebuilt with its own address added (IMPORTSEENBY), and some kludges
    (PID) moved within the kludge block. Zelnor's MOVE stores the message
    as it came, AREA: line included. Compared for echomail: names, subject,
    date, attributes, the text lines in order, the kludges as a set; the
    AREA: tag picks the crashmail folder to compare with.
  - Body bytes are compared as they are (character sets untouched); only
    the line end form (CR, or CR LF) and trailing empty lines are
    normalised.

Usage: real_packets_toss.py ZELNOR_BINARY SOURCE_DIR SCRATCH
Skipped (exit 77, saying why) when crashmail is not installed.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import peers  # noqa: E402

binary, source, scratch = sys.argv[1:4]


def fixtures_root():
    """ZELNOR_FIXTURES, else shared/fixtures beside the source folder or any
    folder above it, else /work/shared/fixtures."""
    named = os.environ.get("ZELNOR_FIXTURES")
    if named:
        return named
    here = os.path.abspath(source)
    while True:
        candidate = os.path.join(here, "shared", "fixtures")
        if os.path.isdir(candidate):
            return candidate
        if os.path.dirname(here) == here:
            return "/work/shared/fixtures"
        here = os.path.dirname(here)


FIXTURES = fixtures_root()


crashmail = peers.tool("crashmail")
if crashmail is None:
    print("crashmail is not installed: skipped")
    sys.exit(77)
if not os.path.isdir(FIXTURES):
    print("no fixtures at %s: skipped" % FIXTURES)
    sys.exit(77)


def fixture_packets():
    """The real packets: every *.pkt, and the outbound's crash packet (its
    second copy in the zone folder is the same file)."""
    found = []
    for folder, _, files in os.walk(os.path.join(FIXTURES, "pkt")):
        found += [os.path.join(folder, f) for f in files if f.lower().endswith(".pkt")]
    cut = os.path.join(FIXTURES, "outbound", "askovpen-bso", "out", "139c0669.cut")
    if os.path.exists(cut):
        found.append(cut)
    return sorted(found)


# --- reading packets (only to set crashmail up: its AKAs and areas) -------

def cstr(data, at, limit):
    end = data.index(b"\0", at)
    return data[at:end], end + 1


def packet_messages(path):
    """(header destination, [(to net/node, text)]) of a packet."""
    data = open(path, "rb").read()
    dzone = struct.unpack_from("<H", data, 48)[0] or struct.unpack_from("<H", data, 36)[0] or 2
    dest = (dzone, struct.unpack_from("<H", data, 22)[0], struct.unpack_from("<H", data, 2)[0],
            struct.unpack_from("<H", data, 52)[0])
    out = []
    at = 58
    while at + 2 <= len(data) and struct.unpack_from("<H", data, at)[0] == 2:
        onode, dnode, onet, dnet = struct.unpack_from("<4H", data, at + 2)
        at += 34
        _, at = cstr(data, at, 36)
        _, at = cstr(data, at, 36)
        _, at = cstr(data, at, 72)
        text, at = cstr(data, at, 1 << 30)
        out.append(((dnet, dnode), text))
    return dest, out


def lines_of(text):
    return [l for l in text.replace(b"\r\n", b"\r").replace(b"\n", b"").split(b"\r")]


def area_of(text):
    first = lines_of(text)[0] if text else b""
    if first.startswith(b"AREA:"):
        return first[5:].strip()
    return None


def netmail_destination(header_dest, net_node, text):
    zone, point = header_dest[0], 0
    net, node = net_node
    for line in lines_of(text):
        if line.startswith(b"\x01INTL "):
            parts = line[6:].split()
            if parts:
                z, rest = parts[0].split(b":", 1)
                zone = int(z)
                net, node = (int(x) for x in rest.split(b"/", 1))
        if line.startswith(b"\x01TOPT "):
            point = int(line[6:].split()[0])
    return (zone, net, node, point)


# --- the *.msg files -------------------------------------------------------

LEFT_OUT_ATTRIBUTES = 0x0100 | 0x0008  # Local, Sent: see above


def read_msg(path):
    data = open(path, "rb").read()
    head, body = data[:190], data[190:]
    from_name, to_name, subject = (f.split(b"\0")[0] for f in (head[0:36], head[36:72], head[72:144]))
    date = head[144:164].split(b"\0")[0]
    dnode, onode, _cost, onet, dnet = struct.unpack_from("<5H", head, 166)
    zones_points = struct.unpack_from("<4H", head, 176)
    attr = struct.unpack_from("<H", head, 186)[0]
    body = body.split(b"\0")[0]
    return {"from": from_name, "to": to_name, "subject": subject,
            "date": date, "orig": (onet, onode), "dest": (dnet, dnode), "zones_points": zones_points,
            "attributes": attr & ~LEFT_OUT_ATTRIBUTES, "lines": lines_of(body)}


def kludge_address(msg, packet_zone):
    """(orig, dest) as zone:net/node.point: net/node from the header, zones
    from INTL (else the packet's zone), points from FMPT and TOPT."""
    ozone = dzone = packet_zone
    onet, onode = msg["orig"]
    dnet, dnode = msg["dest"]
    opoint = dpoint = 0
    for line in msg["lines"]:
        words = line.split()
        if line.startswith(b"\x01INTL ") and len(words) >= 3:
            dzone = int(words[1].split(b":")[0])
            ozone = int(words[2].split(b":")[0])
        elif line.startswith(b"\x01FMPT ") and len(words) >= 2:
            opoint = int(words[1])
        elif line.startswith(b"\x01TOPT ") and len(words) >= 2:
            dpoint = int(words[1])
    return (ozone, onet, onode, opoint), (dzone, dnet, dnode, dpoint)


def comparable(msg, echo, packet_zone):
    """The message without what either tosser adds by design."""
    kept = []
    for line in msg["lines"]:
        if line.startswith(b"\x01Via") or line.startswith(b"AREA:"):
            continue
        if echo and (line.startswith(b"SEEN-BY:") or line.startswith(b"\x01PATH:")):
            continue
        kept.append(line)
    while kept and kept[-1] == b"":
        kept.pop()
    out = dict(msg)
    if echo:
        # Kludges compared as a set: crashmail moves some (PID) within the block.
        out["kludges"] = sorted(l for l in kept if l.startswith(b"\x01"))
        kept = [l for l in kept if not l.startswith(b"\x01")]
        # crashmail writes no addresses into the header of an echomail.
        for field in ("orig", "dest", "zones_points"):
            out.pop(field)
    else:
        out["orig"], out["dest"] = kludge_address(msg, packet_zone)
        out["zones_points"] = None
    out["lines"] = kept
    return out


def header_words_agree(msg, packet_zone):
    """crashmail's *.msg header carries zones and points too (the words
    after the date): they must say what the kludges say."""
    orig, dest = kludge_address(msg, packet_zone)
    dz, oz, dp, op = msg["zones_points"]
    return (dz, oz, dp, op) == (dest[0], orig[0], dest[3], orig[3])


def messages_in(folder):
    if not os.path.isdir(folder):
        return []
    names = [f for f in os.listdir(folder) if f.lower().endswith(".msg") and f[:-4].isdigit()]
    return [read_msg(os.path.join(folder, f)) for f in sorted(names, key=lambda f: int(f[:-4]))]


# --- the two tosses ---------------------------------------------------------

def toss_with_crashmail(work, packet, akas, areas):
    for sub in ("in", "out", "tmp", "netmail", "bad"):
        os.makedirs(os.path.join(work, sub), exist_ok=True)
    shutil.copyfile(packet, os.path.join(work, "in", "00000001.pkt"))
    prefs = os.path.join(work, "crashmail.prefs")
    peers.crashmail_prefs(prefs, work, work + "/in", work + "/out", work + "/netmail", work + "/bad", akas,
                          "DUPEMODE IGNORE\nLOOPMODE IGNORE\nNOROUTE\nIMPORTSEENBY\nIMPORTEMPTYNETMAIL\n")
    main = "%d:%d/%d.%d" % akas[0]
    with open(prefs, "a") as f:
        for tag, folder in areas.items():
            os.makedirs(os.path.join(work, folder), exist_ok=True)
            f.write(f'AREA "{tag.decode("latin-1")}" {main} MSG "{work}/{folder}"\n')
    run = subprocess.run([crashmail, "SETTINGS", prefs, "TOSS", "NOSECURITY"], capture_output=True,
                         timeout=60)
    if run.returncode != 0:
        return "crashmail ended with %d: %s" % (run.returncode, run.stdout.decode("latin-1")[-500:])
    return None


def toss_with_zelnor(work, packet):
    for sub in ("INBOUND", "NETMAIL"):
        os.makedirs(os.path.join(work, sub), exist_ok=True)
    shutil.copyfile(packet, os.path.join(work, "INBOUND", "00000001.pkt"))
    with open(os.path.join(work, "Zelnor.cfg"), "w") as cfg:
        cfg.write("LOGFILE zelnor.log\nMAINADDRESS 2:240/100\nFIDOAREA NETMAIL NETMAIL\n"
                  "PKTAREA INBOUND PACKETS\nSCAN PACKETS\nMOVE NETMAIL\n#END# SCAN\n")
    env = dict(os.environ, Zelnor=work)
    run = subprocess.run([binary], cwd=work, env=env, capture_output=True, timeout=60)
    if run.returncode != 0:
        return "zelnor ended with %d: %s" % (run.returncode, run.stdout.decode("latin-1")[-500:])
    left = os.listdir(os.path.join(work, "INBOUND"))
    if left:
        return "zelnor left %s in its packet folder" % left
    return None


def describe(field, want, got):
    return "  %s: crashmail %r, zelnor %r" % (field, want, got)


def compare_packet(packet, index):
    name = os.path.relpath(packet, FIXTURES)
    base = os.path.join(scratch, "%02d" % index)
    header_dest, messages = packet_messages(packet)
    akas, areas = [], {}
    for net_node, text in messages:
        tag = area_of(text)
        if tag is None:
            dest = netmail_destination(header_dest, net_node, text)
            if dest not in akas:
                akas.append(dest)
        elif tag not in areas:
            areas[tag] = "echo%d" % (len(areas) + 1)
    if header_dest not in akas:
        akas.append(header_dest)
    problems = []
    trouble = toss_with_crashmail(os.path.join(short, "%02d" % index), packet, akas, areas)
    trouble = trouble or toss_with_zelnor(os.path.join(base, "zelnor"), packet)
    if trouble:
        return name, len(messages), [trouble]
    ours = messages_in(os.path.join(base, "zelnor", "NETMAIL"))
    theirs = {None: messages_in(os.path.join(short, "%02d" % index, "netmail"))}
    for tag, folder in areas.items():
        theirs[tag] = messages_in(os.path.join(short, "%02d" % index, folder))
    bad = messages_in(os.path.join(short, "%02d" % index, "bad"))
    if bad:
        problems.append("crashmail put %d message(s) into BAD" % len(bad))
    if len(ours) != len(messages):
        problems.append("zelnor stored %d of %d messages" % (len(ours), len(messages)))
    taken = {tag: 0 for tag in theirs}
    for number, msg in enumerate(ours, 1):
        tag = area_of(b"\r".join(msg["lines"]))
        pile = theirs.get(tag)
        if pile is None or taken[tag] >= len(pile):
            problems.append("message %d (area %r): crashmail has no counterpart" % (number, tag))
            continue
        echo = tag is not None
        if not echo and not header_words_agree(pile[taken[tag]], header_dest[0]):
            problems.append("message %d: crashmail's header zones and points %r disagree with the kludges"
                            % (number, pile[taken[tag]]["zones_points"]))
        want = comparable(pile[taken[tag]], echo, header_dest[0])
        taken[tag] += 1
        got = comparable(msg, echo, header_dest[0])
        for field in ("from", "to", "subject", "date", "orig", "dest", "attributes", "kludges"):
            if want.get(field) != got.get(field):
                problems.append("message %d:" % number + describe(field, want[field], got[field]))
        if want["lines"] != got["lines"]:
            diff = [(i, a, b) for i, (a, b) in enumerate(zip(want["lines"], got["lines"])) if a != b]
            first = diff[0] if diff else (min(len(want["lines"]), len(got["lines"])), None, None)
            problems.append("message %d: body differs at line %d (%d lines against %d): crashmail %r, "
                            "zelnor %r" % (number, first[0], len(want["lines"]), len(got["lines"]),
                                           first[1], first[2]))
    for tag, pile in theirs.items():
        if taken[tag] < len(pile):
            problems.append("crashmail tossed %d message(s) of area %r that zelnor did not store"
                            % (len(pile) - taken[tag], tag))
    return name, len(messages), problems


shutil.rmtree(scratch, ignore_errors=True)
os.makedirs(scratch)
# crashmail cuts long paths of its configuration short: its side works in a
# short folder under /tmp.
short = tempfile.mkdtemp(prefix="zrt", dir="/tmp")
packets = fixture_packets()
if not packets:
    sys.exit("no fixture packets found under %s" % FIXTURES)
failed = 0
total = 0
for index, packet in enumerate(packets):
    name, count, problems = compare_packet(packet, index)
    total += count
    if problems:
        failed += 1
        print("FAIL %s (%d messages)" % (name, count))
        for p in problems:
            print("   ", p)
shutil.rmtree(short, ignore_errors=True)
print("%d packets, %d messages: %d passed, %d failed" % (len(packets), total, len(packets) - failed, failed))
sys.exit(1 if failed else 0)
