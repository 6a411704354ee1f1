#!/usr/bin/env python3
"""Crash and concurrency tests with the real binary.

Usage: crash_test.py --binary PATH/zelnor --scratch DIR [--seed N] [--case NAME]

  move-kill   a SCAN that MOVEs every message of one folder into another is
              killed with SIGKILL at a point chosen from the seed, several
              times over; each time no message may be lost or corrupted, at
              most the one message in flight may stand in both folders, the
              next run finishes the work, and no temporary files pile up.
  two-copies  two copies start together on one configuration, 20 times:
              no message lost, doubled or corrupted; each copy ends with 0
              or the code of a locked configuration (11).
  pkt-kill    a SCAN of a PKTAREA that MOVEs every message into a folder is
              killed at a point chosen from the seed: nothing may be lost,
              at most the message in flight may be stored twice (in the
              folder and still in its packet), the next run finishes the
              work without storing any message again, and no packet is left
              with messages marked gone under a name other programs toss.

The seed is printed; --seed replays a failure. Exit status 0 when every
case passes.
"""

import argparse
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import time

HEADER = 190
TIMEOUT = 120

CONFIG = """LOGFILE zelnor.log
MAINADDRESS 2:240/100
FIDOAREA NETMAIL NETMAIL
FIDOAREA OUT OUT
SCAN NETMAIL
MOVE OUT
#END# SCAN
"""


def msg_file(number, filler):
    def text(s, n):
        b = s.encode("latin-1")[:n]
        return b + b"\0" * (n - len(b))
    header = (text("Sender %d" % number, 36) + text("Receiver", 36) + text("Subject %d" % number, 72) +
              text("07 Mar 01  13:05:09", 20) + struct.pack("<HHHHHH", 0, 5, 6, 0, 105, 240) +
              struct.pack("<IIHHH", 0, 0, 0, 0, 0))
    body = ("Message %d\r" % number).encode() + filler + b"\r"
    return header + body + b"\0", body


def make_folder(scratch, count, rng):
    """NETMAIL with `count` messages; answers {number: body} of each."""
    if os.path.exists(scratch):
        shutil.rmtree(scratch)
    os.makedirs(os.path.join(scratch, "NETMAIL"))
    os.makedirs(os.path.join(scratch, "OUT"))
    with open(os.path.join(scratch, "Zelnor.cfg"), "w") as f:
        f.write(CONFIG)
    bodies = {}
    for n in range(1, count + 1):
        filler = bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz ") for _ in range(rng.randint(20, 400)))
        data, body = msg_file(n, filler)
        with open(os.path.join(scratch, "NETMAIL", "%d.msg" % n), "wb") as f:
            f.write(data)
        bodies[n] = body
    return bodies


def run(binary, scratch, wait=True):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": "UTC", "LANG": "C", "Zelnor": scratch}
    for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if k in os.environ:
            env[k] = os.environ[k]
    p = subprocess.Popen([binary], cwd=scratch, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if wait:
        _, err = p.communicate(timeout=TIMEOUT)
        return p.returncode, err.decode("latin-1")
    return p


def Number_Of(text):
    if text.startswith(b"Message "):
        try:
            return int(text[8:text.index(b"\r")])
        except ValueError:
            return None
    return None


def census(scratch, bodies):
    """{number: [(folder, file)]} of every stored message whose text is
    whole; a list of problems (unknown or corrupted files); the names of
    other files left in the folders."""
    return census_folder(scratch, ("NETMAIL", "OUT"), bodies)


def census_folder(scratch, folders, bodies):
    if isinstance(folders, str):
        folders = (folders,)
    found = {n: [] for n in bodies}
    problems, others = [], []
    for folder in folders:
        for name in sorted(os.listdir(os.path.join(scratch, folder))):
            path = os.path.join(scratch, folder, name)
            if not name.lower().endswith(".msg"):
                others.append(folder + "/" + name)
                continue
            with open(path, "rb") as f:
                data = f.read()
            text = data[HEADER:]
            number = Number_Of(text)
            if number not in bodies:
                problems.append("%s/%s: not one of the messages (%d bytes)" % (folder, name, len(data)))
                continue
            if not text.startswith(bodies[number]):
                problems.append("%s/%s: the text of message %d is not whole" % (folder, name, number))
                continue
            found[number].append(folder + "/" + name)
    return found, problems, others


def check(found, problems, max_doubled, what):
    errors = list(problems)
    lost = [n for n, places in found.items() if not places]
    doubled = [n for n, places in found.items() if len(places) > 1]
    if lost:
        errors.append("%s: %d messages lost, e.g. %s" % (what, len(lost), lost[:5]))
    if len(doubled) > max_doubled:
        errors.append("%s: %d messages stored twice (at most %d allowed): %s" %
                      (what, len(doubled), max_doubled, [(n, found[n]) for n in doubled[:5]]))
    return errors, doubled


def case_move_kill(binary, scratch, rng, rounds=6, count=300):
    errors = []
    # Two whole runs first: one that compiles the configuration, one for the
    # length of a run that reads the compiled form.
    bodies = make_folder(scratch, count, rng)
    run(binary, scratch)
    bodies = make_folder_keep_config(scratch, count, rng)
    start = time.monotonic()
    code, err = run(binary, scratch)
    whole = time.monotonic() - start
    if code != 0:
        return ["move-kill: an uninterrupted run ended with %d: %s" % (code, err[-500:])]
    found, problems, _ = census(scratch, bodies)
    e, doubled = check(found, problems, 0, "move-kill, uninterrupted")
    errors += e
    for r in range(rounds):
        # The compiled configuration stays, as on a system that has run
        # before.
        bodies = make_folder_keep_config(scratch, count, rng)
        # One to three kills in a row before a run may finish.
        kills = 1 + r % 3
        cuts = []
        doubled_total = 0
        others_after_kill = []
        for k in range(kills):
            cut = rng.uniform(0.05, 0.95) * whole
            cuts.append("%.3fs" % cut)
            p = run(binary, scratch, wait=False)
            time.sleep(cut)
            p.send_signal(signal.SIGKILL)
            p.wait()
            found, problems, others_after_kill = census(scratch, bodies)
            others_after_kill = [o for o in others_after_kill if not o.lower().endswith((".cti", ".ctx", ".log"))]
            if len(others_after_kill) > 2:
                errors.append("move-kill round %d: temporary files pile up: %s" % (r, others_after_kill))
            what = "move-kill round %d (killed after %s of %.3fs)" % (r, ", ".join(cuts), whole)
            e, doubled = check(found, problems, k + 1, what)
            errors += e
            doubled_total = len(doubled)
        doubled = [None] * doubled_total
        code, err = run(binary, scratch)
        if code != 0:
            errors.append("%s: the next run ended with %d: %s" % (what, code, err[-500:]))
        found, problems, others = census(scratch, bodies)
        e, _ = check(found, problems, len(doubled), what + ", next run")
        errors += e
        left = [n for n, places in found.items() if any(p.startswith("NETMAIL/") for p in places)]
        if left:
            errors.append("%s: the next run left %d messages in NETMAIL" % (what, len(left)))
        stray = [o for o in others if not o.lower().endswith((".cti", ".ctx", ".log"))]
        if len(stray) > len(others_after_kill):
            errors.append("%s: temporary files pile up: %s" % (what, stray))
        print("%s: %d in both folders after the kill; left besides messages: %s" % (what, len(doubled), stray))
    return errors


PKT_CONFIG = """LOGFILE zelnor.log
MAINADDRESS 2:240/100
PKTAREA IN PACKETS
FIDOAREA NETMAIL NETMAIL
SCAN PACKETS
MOVE NETMAIL
#END# SCAN
"""


def packet(bodies):
    """A type 2+ packet from 2:105/1 to 2:240/100 with one message per body."""
    head = (struct.pack("<12H", 1, 100, 2001, 2, 7, 13, 5, 9, 0, 2, 105, 240) + bytes([0xFE, 0]) + b"\0" * 8 +
            struct.pack("<3H", 2, 2, 0) + bytes([0, 1, 0, 0]) + struct.pack("<5H", 1, 2, 2, 0, 0) + b"\0" * 4)
    out = head
    for n, body in bodies:
        out += (struct.pack("<7H", 2, 1, 100, 105, 240, 0, 0) + b"07 Mar 01  13:05:09\0" + b"Receiver\0" +
                b"Sender %d\0" % n + b"Subject %d\0" % n + body + b"\0")
    return out + b"\0\0"


def packet_texts(data, held=False):
    """The texts of the messages of a packet, up to the end or the damage.
    In a packet a run left under its .held name, the messages marked gone
    (first word 02 DE) are passed over, as the next run passes over them."""
    texts, pos = [], 58
    while pos + 34 <= len(data) and (data[pos:pos + 2] == b"\2\0" or (held and data[pos:pos + 2] == b"\2\xde")):
        gone = data[pos + 1] != 0
        pos += 34
        for _ in range(3):
            end = data.find(b"\0", pos)
            if end < 0:
                return texts
            pos = end + 1
        end = data.find(b"\0", pos)
        if end < 0:
            return texts
        if not gone:
            texts.append(data[pos:end])
        pos = end + 1
    return texts


def make_packets(scratch, count, rng, keep_config):
    keep = {}
    if os.path.exists(scratch):
        for name in os.listdir(scratch):
            path = os.path.join(scratch, name)
            if keep_config and os.path.isfile(path) and name.lower().endswith((".ctx", ".cti")):
                with open(path, "rb") as f:
                    keep[name] = f.read()
        shutil.rmtree(scratch)
    os.makedirs(os.path.join(scratch, "IN"))
    os.makedirs(os.path.join(scratch, "NETMAIL"))
    with open(os.path.join(scratch, "Zelnor.cfg"), "w") as f:
        f.write(PKT_CONFIG)
    for name, data in keep.items():
        with open(os.path.join(scratch, name), "wb") as f:
            f.write(data)
    bodies = {}
    per_packet = 50
    for first in range(1, count + 1, per_packet):
        group = []
        for n in range(first, min(first + per_packet, count + 1)):
            filler = bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz ") for _ in range(rng.randint(20, 400)))
            body = ("Message %d\r" % n).encode() + filler + b"\r"
            bodies[n] = body
            group.append((n, body))
        with open(os.path.join(scratch, "IN", "%08x.pkt" % first), "wb") as f:
            f.write(packet(group))
    return bodies


def packet_census(scratch, bodies):
    """As census, over NETMAIL and the packets (also those set aside)."""
    found, problems, others = census_folder(scratch, "NETMAIL", bodies)
    for name in sorted(os.listdir(os.path.join(scratch, "IN"))):
        path = os.path.join(scratch, "IN", name)
        if ".pkt" not in name.lower():
            others.append("IN/" + name)
            continue
        held = name.lower().endswith(".pkt.held")
        with open(path, "rb") as f:
            data = f.read()
        if not held and b"\2\xde" in data:
            # Other programs toss *.pkt: none may hold a message marked gone.
            problems.append("IN/%s: a packet under its own name with messages marked gone" % name)
        for text in packet_texts(data, held):
            number = Number_Of(text)
            if number not in bodies:
                problems.append("IN/%s: a message that is none of ours" % name)
            elif not text.startswith(bodies[number]):
                problems.append("IN/%s: the text of message %d is not whole" % (name, number))
            else:
                found[number].append("IN/" + name)
    return found, problems, others


def case_pkt_kill(binary, scratch, rng, rounds=6, count=300):
    errors = []
    bodies = make_packets(scratch, count, rng, False)
    run(binary, scratch)
    bodies = make_packets(scratch, count, rng, True)
    start = time.monotonic()
    code, err = run(binary, scratch)
    whole = time.monotonic() - start
    if code != 0:
        return ["pkt-kill: an uninterrupted run ended with %d: %s" % (code, err[-500:])]
    found, problems, _ = packet_census(scratch, bodies)
    errors += check(found, problems, 0, "pkt-kill, uninterrupted")[0]
    for r in range(rounds):
        bodies = make_packets(scratch, count, rng, True)
        cut = rng.uniform(0.05, 0.95) * whole
        p = run(binary, scratch, wait=False)
        time.sleep(cut)
        p.send_signal(signal.SIGKILL)
        p.wait()
        what = "pkt-kill round %d (killed after %.3fs of %.3fs)" % (r, cut, whole)
        found, problems, _ = packet_census(scratch, bodies)
        e, doubled = check(found, problems, 1, what)
        errors += e
        code, err = run(binary, scratch)
        if code != 0:
            errors.append("%s: the next run ended with %d: %s" % (what, code, err[-500:]))
        found, problems, others = packet_census(scratch, bodies)
        e, _ = check(found, problems, len(doubled), what + ", next run")
        errors += e
        print("%s: %d stored twice after the kill; left: %s" % (what, len(doubled), others))
    return errors


def case_full_disk(binary, scratch, rng, count=40):
    """NETMAIL and OUT on a small memory file system that fills up halfway
    through the MOVEs: the error is reported, the exit code is not 0, and
    every message is whole in one of the two folders. Skipped (with a
    message) where no file system may be mounted."""
    bodies = make_folder(scratch, count, rng)
    mount = os.path.join(scratch, "small")
    os.makedirs(mount)
    if os.geteuid() != 0 or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", mount],
                                           stderr=subprocess.DEVNULL).returncode != 0:
        print("full-disk: skipped, no small file system can be mounted here")
        return []
    errors = []
    try:
        for folder in ("NETMAIL", "OUT"):
            shutil.move(os.path.join(scratch, folder), os.path.join(mount, folder))
            os.symlink(os.path.join(mount, folder), os.path.join(scratch, folder))
        # Fill the file system to the last block: a MOVE frees a message's
        # block as it stores the next, so any room left would do.
        with open(os.path.join(mount, "filler"), "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"\0" * 4096)
            except OSError:
                pass
        code, err = run(binary, scratch)
        found, problems, _ = census(scratch, bodies)
        e, _ = check(found, problems, 0, "full-disk")
        errors += e
        if code == 0:
            errors.append("full-disk: the run ended with 0 on a full file system")
        log = b""
        for name in os.listdir(scratch):
            if name.lower() == "zelnor.log":
                with open(os.path.join(scratch, name), "rb") as f:
                    log = f.read()
        if b"112" not in log:
            errors.append("full-disk: the log names no error 112: %r" % log[-500:])
        print("full-disk: exit code %d; %d messages moved, %d left" %
              (code, sum(1 for p in found.values() if p and p[0].startswith("OUT/")),
               sum(1 for p in found.values() if p and p[0].startswith("NETMAIL/"))))
        print("full-disk: log tail: %r" % log[-300:])
    finally:
        subprocess.run(["umount", mount])
    return errors


def make_folder_keep_config(scratch, count, rng):
    """Fresh NETMAIL and OUT, keeping the compiled configuration."""
    for folder in ("NETMAIL", "OUT"):
        shutil.rmtree(os.path.join(scratch, folder))
    keep = {}
    for name in os.listdir(scratch):
        path = os.path.join(scratch, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                keep[name] = f.read()
    bodies = make_folder(scratch, count, rng)
    for name, data in keep.items():
        if name.lower().endswith((".ctx", ".cti")):
            with open(os.path.join(scratch, name), "wb") as f:
                f.write(data)
    return bodies


def case_two_copies(binary, scratch, rng, rounds=20, count=60):
    errors = []
    for r in range(rounds):
        bodies = make_folder(scratch, count, rng)
        if r % 2 == 1:
            run(binary, scratch)  # compiled before: both copies read the compiled form
            bodies = make_folder_keep_config(scratch, count, rng)
        a = run(binary, scratch, wait=False)
        b = run(binary, scratch, wait=False)
        results = []
        for p in (a, b):
            _, err = p.communicate(timeout=TIMEOUT)
            results.append((p.returncode, err.decode("latin-1")))
        what = "two-copies round %d" % r
        for code, err in results:
            if code not in (0, 11):
                errors.append("%s: a copy ended with %d: %s" % (what, code, err[-500:]))
        found, problems, _ = census(scratch, bodies)
        e, doubled = check(found, problems, 0, what)
        errors += e
        if any(code == 11 for code, _ in results):
            with open(os.path.join(scratch, "zelnor.log"), "rb") as f:
                log = f.read()
            # The copy that gave up left the rest to a later run.
            run(binary, scratch)
            found, problems, _ = census(scratch, bodies)
            e, _ = check(found, problems, 0, what + ", after a later run")
            errors += e
        print("%s: exit codes %s" % (what, [c for c, _ in results]))
    return errors


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--case", choices=("move-kill", "two-copies", "pkt-kill", "full-disk"), action="append")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 30)
    print("seed %d (replay with --seed %d)" % (seed, seed))
    rng = random.Random(seed)
    cases = args.case or ["move-kill", "two-copies", "full-disk", "pkt-kill"]
    binary = os.path.abspath(args.binary)
    errors = []
    for name in cases:
        scratch = os.path.abspath(os.path.join(args.scratch, name))
        func = {"move-kill": case_move_kill, "two-copies": case_two_copies, "pkt-kill": case_pkt_kill,
                "full-disk": case_full_disk}[name]
        errors += func(binary, scratch, rng)
    for e in errors:
        print("FAIL " + e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
