#!/usr/bin/env python3
"""The Binkley outbound against real peers.

Netmail from a folder goes into a BINKAREA and DOBINKOUTBOUND builds the
outbound (two zones, a point, several flavours, "^", "#" and plain flow
lines, and a "~" line as binkd leaves one). binkd sends it over loopback to
a second binkd; every packet and file must arrive byte for byte, the "^"
file be deleted, the "#" file truncated and the "~" line not sent. Then
MOVEBINKMAIL takes a held node's mail out of the outbound, and crashmail
tosses what arrived and what was moved: every message must come out intact.

binkd and crashmail are installed when missing and this runs as root with
apt-get; otherwise the test is skipped (exit 77).
"""

import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import fido_files  # noqa: E402
from peers import (binkd_session, copy_files, crashmail_folder, crashmail_prefs, need_tools, read,  # noqa: E402
                   tool, zelnor_env)


def write_msg(path, to_name, subject, attr, orig, dest, text):
    fido_files.write(path, fido_files.stored_message(orig, dest, "Sysop", to_name, subject, text, attr,
                                                     date="17 Dec 26  09:00:00"))


class Failures:
    def __init__(self):
        self.items = []

    def check(self, ok, what):
        if not ok:
            self.items.append(what)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--scratch", required=True)
    args = parser.parse_args()
    need_tools({"binkd": "binkd", "crashmail": "crashmail"})
    crashmail = tool("crashmail")
    binary = os.path.abspath(args.binary)

    d = os.path.abspath(args.scratch)
    shutil.rmtree(d, ignore_errors=True)
    for sub in ("NETMAIL", "files", "out", "moved", "in", "tmp", "rin", "rtmp", "rout", "rmsg", "rbad", "rctmp",
                "rpkt"):
        os.makedirs(os.path.join(d, sub))

    # The files to send, with contents of their own.
    files = {}
    for n in ("a", "b", "c", "d"):
        data = bytes((i * 7 + ord(n)) % 256 for i in range(6000))
        files[n] = data
        with open(os.path.join(d, "files", n + ".bin"), "wb") as f:
            f.write(data)

    me = (2, 280, 1, 0)
    node = (2, 280, 5, 0)
    texts = {}

    def netmail(num, to_name, subject, attr, dest, body, kludges=""):
        intl = "\x01INTL %d:%d/%d 2:280/1\r" % dest[:3]
        topt = "\x01TOPT %d\r" % dest[3] if dest[3] else ""
        write_msg(os.path.join(d, "NETMAIL", "%d.msg" % num), to_name, subject, attr, me, dest,
                  intl + topt + kludges + body + "\r")
        texts[num] = body

    crash, private, local, attach, hold = 0x0002, 0x0001, 0x0100, 0x0010, 0x0200
    path = lambda n: os.path.join(d, "files", n + ".bin")
    netmail(1, "Joe", "crash to the node", private | local | crash, node, "crash mail to the node")
    netmail(2, "Pete", "to the point", private | local, (2, 280, 5, 1), "normal mail to the point")
    netmail(3, "Zed", "to another zone", private | local, (1, 2, 3, 0), "normal mail to zone one")
    # Subjects name the files relative to the scratch folder, where every
    # program runs: a subject holds at most 71 characters.
    netmail(4, "Joe", "files/a.bin", private | local | crash | attach, node, "kill a when sent", "\x01FLAGS KFS\r")
    netmail(5, "Joe", "files/b.bin", private | local | crash | attach, node, "truncate b when sent", "\x01FLAGS TFS\r")
    netmail(6, "Joe", "files/c.bin", private | local | crash | attach, node, "send c as it is")
    netmail(7, "Held", "held for later", private | local | hold, (2, 280, 7, 0), "held mail moved out")
    netmail(8, "Held", "held too", private | local | hold, (2, 280, 7, 0), "second held mail")

    with open(os.path.join(d, "Zelnor.cfg"), "w") as f:
        f.write("LOGFILE zelnor.log\nMAINADDRESS 2:280/1\nFIDOAREA NETMAIL NETMAIL\nBINKAREA out BINK\n"
                "SCAN NETMAIL\nMOVE BINK\n#END# SCAN\nDOBINKOUTBOUND BINK\n")
    env = zelnor_env(d)

    def zelnor():
        r = subprocess.run([binary], cwd=d, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=120)
        if r.returncode != 0:
            print(r.stdout.decode("latin1"))
            print("FAIL: zelnor exit code %d" % r.returncode)
            sys.exit(1)

    zelnor()
    fail = Failures()
    out = os.path.join(d, "out")
    expected_nodes = {
        "out/01180005.cut", "out/01180005.clo", "out/01180005.pnt/00000001.out", "out.001/00020003.out",
        "out/01180007.hut"}
    for rel in expected_nodes:
        fail.check(os.path.isfile(os.path.join(d, rel)), "outbound file missing: " + rel)
    if fail.items:
        print("\n".join("FAIL: " + x for x in fail.items))
        return 1
    # A line as binkd leaves a sent file: never sent again.
    with open(os.path.join(out, "01180005.clo"), "ab") as f:
        f.write(b"~files/d.bin\r\n")
    sent_packets = {read(os.path.join(d, rel)) for rel in expected_nodes if not rel.endswith(".clo")
                    and not rel.endswith(".hut")}

    # One session: the receiver presents all three addresses, so the
    # point's and the other zone's mail go along.
    if not binkd_session(d, out, ["2:280/5", "2:280/5.1", "1:2/3"]):
        print("FAIL: the receiving binkd did not listen")
        return 1

    rin = os.path.join(d, "rin")
    arrived = sorted(os.listdir(rin))
    got_packets = {read(os.path.join(rin, n)) for n in arrived if n.lower().endswith(".pkt")}
    fail.check(got_packets == sent_packets, "the packets did not arrive byte for byte: %s" % arrived)
    for n in ("a", "b", "c"):
        p = os.path.join(rin, n + ".bin")
        fail.check(os.path.isfile(p) and read(p) == files[n], "file %s.bin did not arrive whole" % n)
    fail.check(not os.path.exists(os.path.join(rin, "d.bin")), "the ~ line was sent")
    fail.check(not os.path.exists(path("a")), "the ^ file was not deleted")
    fail.check(os.path.isfile(path("b")) and os.path.getsize(path("b")) == 0, "the # file was not truncated")
    fail.check(read(path("c")) == files["c"], "the plain file changed")
    fail.check(read(path("d")) == files["d"], "the ~ file changed")
    fail.check(not os.path.exists(os.path.join(out, "01180005.clo")), "the flow file was not done")
    fail.check(os.path.isfile(os.path.join(out, "01180007.hut")), "the held packet went out")

    # The held node's mail taken out of the outbound.
    with open(os.path.join(d, "Zelnor.cfg"), "w") as f:
        f.write("LOGFILE zelnor.log\nMAINADDRESS 2:280/1\nDATA ADDRESS HELD\n2:280/7\n#END# DATA\n"
                "BINKAREA out BINK\nMOVEBINKMAIL BINK moved HELD\n")
    # A time stamp of its own, so the new configuration is compiled afresh.
    later = time.time() + 60
    os.utime(os.path.join(d, "Zelnor.cfg"), (later, later))
    held = read(os.path.join(out, "01180007.hut"))
    zelnor()
    moved = [n for n in os.listdir(os.path.join(d, "moved")) if n.endswith(".pkt")]
    fail.check(len(moved) == 1 and read(os.path.join(d, "moved", moved[0])) == held,
               "MOVEBINKMAIL did not move the packet: %s" % moved)
    fail.check(not os.path.exists(os.path.join(out, "01180007.hut")), "the moved packet is still queued")

    # crashmail works in a short folder of its own: it cuts long paths of
    # its settings.
    with crashmail_folder() as c:
        copy_files(os.path.join(d, "rin"), os.path.join(c, "rin"))
        copy_files(os.path.join(d, "moved"), os.path.join(c, "moved"))
        for sub in ("rpkt", "rmsg", "rbad", "rctmp"):
            os.makedirs(os.path.join(c, sub))
        crashmail_prefs(os.path.join(c, "crash.prefs"), c, c + "/rin", c + "/rpkt", c + "/rmsg", c + "/rbad",
                        [(2, 280, 5, 0), (2, 280, 5, 1), (1, 2, 3, 0), (2, 280, 7, 0)],
                        'DUPEFILE "%s/crash.dupes" 200\nDUPEMODE BAD\n' % c, tmp=c + "/rctmp")
        for toss in (["TOSS"], ["TOSSDIR", os.path.join(c, "moved")]):
            subprocess.run([crashmail, "SETTINGS", os.path.join(c, "crash.prefs")] + toss, cwd=c,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120, check=False)
        for name in ("crash.prefs", "crashmail.log"):
            if os.path.exists(os.path.join(c, name)):
                shutil.copy(os.path.join(c, name), os.path.join(d, name))
        tossed = [read(os.path.join(c, "rmsg", n)) for n in os.listdir(os.path.join(c, "rmsg"))
                  if n.lower().endswith(".msg")]
        bad = os.listdir(os.path.join(c, "rbad"))
    for num, body in texts.items():
        hits = [m for m in tossed if body.encode() in m[190:]]
        fail.check(len(hits) == 1, "message %d was not tossed once, intact (%d found)" % (num, len(hits)))
    fail.check(not bad, "crashmail put messages into BAD")

    if fail.items:
        print("\n".join("FAIL: " + x for x in fail.items))
        return 1
    print("ok interop binkd crashmail")
    return 0


if __name__ == "__main__":
    sys.exit(main())
