#!/usr/bin/env python3
"""Crash and concurrency tests with the real binary.

Usage: crash_test.py --binary PATH/zelnor --scratch DIR [--seed N]
                     [--case NAME]... [--rounds N]

  move-kill     a SCAN that MOVEs every message of one folder into another
                is killed with SIGKILL at a point chosen from the seed,
                several times over; each time no message may be lost or
                corrupted, at most the one message in flight may stand in
                both folders, the next run finishes the work, and no
                temporary files pile up.
  rewrite-kill  a SCAN that writes back 2,000 messages (each gets this
                system's Via line) is killed, one to three times in a row:
                every message stays exactly once with its text whole (by
                content), the next run gives the rest their Via line, and
                leftover files do not pile up round after round.
  jam-kill      a SCAN of a PKTAREA that MOVEs 2,000 messages into a JAM
                base is killed: the base stays whole (index, headers one per
                number, texts, its count, which a kill between a message's
                index record and the count leaves one short), no message is
                lost or corrupted, the next run tosses the rest.
  pack-kill     PACKPKT packing the packets of a pack directory into
                bundles for a BINKAREA (zip, and a slow archiver for one
                node) is killed: each packet is a file, inside a bundle, or
                (the one in flight) both, never neither; the next run packs
                the rest; every bundle is named by a flow line; no flow
                line is torn.
  pack-fido-kill  as pack-kill, with attach messages in a FIDOAREA: every
                bundle is named by an attach message.
  bink-kill     DOBINKOUTBOUND folding interim packets and flow files into
                the outbound is killed: no message or flow line lost, only
                the files in flight in two places, no packet or flow file
                torn or empty (a node's new packet appears only whole), no
                temporary file left once a run ends, and the next run folds
                the rest.
  two-copies    two copies start together on one configuration, 20 times:
                no message lost, doubled or corrupted; the loser waits for
                the compiled configuration, or, with no time to wait, gives
                up with exit code 11 and "Configuration Locked by another
                task, Zelnor aborted".
  full-disk     the folders on a small tmpfs that fills up (skipped where
                none can be mounted).
  base-full-disk  a toss into a JAM, Squish, Ezycom-style and Hudson base
                meets a full disk: a write failing with ENOSPC at a point
                chosen from the seed, or the base on a small tmpfs filled
                up to a chosen point (that round skipped where none can be
                mounted); the next run opens the base and tosses the rest,
                and a run of its own reads every message back once.
  base-kill     as jam-kill for Squish, Ezycom-style and Hudson bases: the
                next run opens the base, every message is in it, at most
                the ones in flight twice.
  renumber-kill RENUMBER of a folder with LASTREAD and LASTREAD.BBS is killed
                once or twice at points chosen from the seed: after the
                next run every lastread word names the message it named
                before.
  base-pack     a toss into a JAM, Squish and Hudson base while a stand-in
                for a base packer keeps taking the base's own lock, writing
                its files anew and renaming them over the old ones: every
                message is in the base once afterwards.
  pkt-kill      a SCAN of a PKTAREA that MOVEs every message into a folder
                is killed at a point chosen from the seed: nothing may be
                lost, at most the message in flight may be stored twice (in
                the folder and still in its packet), the next run finishes
                the work without storing any message again, and no packet
                is left with messages marked gone under a name other
                programs toss.

  two-jobs      two different configurations work one folder at once, for
                every pair of RENUMBER, a rewriting SCAN, MOVE, COPYAREA with
                KILL and SPLIT (its original KILLed): every text line of
                every message stands exactly once afterwards, in the folder
                (whole or in split parts) or in a target folder; nothing
                lost or doubled, both runs end with 0.
  read-only     MOVE, SPLIT and MOVEFILE out of a folder the run may not
                write, three runs each: exit code 6 at once (no lock waits),
                the error names the file after a blank, the source stays,
                and no copy or part is left anywhere.
  stamp-error   a stamped SCAN that copies every message, with one message
                held by another copy so that its rewrite fails: three runs,
                and only that message is copied again.
  stamp-kill    a stamped SCAN that copies 3,000 messages into another
                folder is killed at points chosen from the seed (once or
                twice a round), then runs to its end: every message is
                copied, at most the one in flight at each kill twice; the
                journal is gone and the run after copies nothing.

The seed is printed; --seed replays a failure. --rounds sets the number of
rounds (cut points) of every case but full-disk; CTest runs few. Exit
status 0 when every case passes.
"""

import argparse
import fcntl
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import fido_files  # noqa: E402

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
    body = ("Message %d\r" % number).encode() + filler + b"\r"
    return fido_files.stored_message((0, 105, 6), (0, 240, 5), "Sender %d" % number, "Receiver",
                                     "Subject %d" % number, body, 0, "07 Mar 01  13:05:09"), body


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


def run(binary, scratch, wait=True, screen=False, group=False, extra_env=None):
    """Runs the binary in `scratch`; answers (exit code, stderr), or the
    process when not waiting. With `screen` the screen output is kept too
    (communicate() then answers it as the first item)."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": "UTC", "LANG": "C", "Zelnor": scratch}
    for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if k in os.environ:
            env[k] = os.environ[k]
    env.update(extra_env or {})
    p = subprocess.Popen([binary], cwd=scratch, env=env, stdout=subprocess.PIPE if screen else subprocess.DEVNULL,
                         stderr=subprocess.PIPE, start_new_session=group)
    if wait:
        _, err = p.communicate(timeout=TIMEOUT)
        return p.returncode, err.decode("latin-1")
    return p


def group_alive(pgid):
    """Whether a process of the group still runs (zombies do not count)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == pgid and fields[0] != "Z":
            return True
    return False


def kill_at(binary, scratch, cut):
    """Starts a run and kills it with SIGKILL `cut` seconds later (or finds
    it ended by then); only the program is killed, and a program it started
    (an archiver) is let finish before this answers. Answers whether the
    run was still going."""
    p = run(binary, scratch, wait=False, group=True)
    time.sleep(cut)
    alive = p.poll() is None
    p.send_signal(signal.SIGKILL)
    p.communicate(timeout=TIMEOUT)
    deadline = time.monotonic() + TIMEOUT
    while group_alive(p.pid) and time.monotonic() < deadline:
        time.sleep(0.02)
    return alive


def timed_run(binary, scratch):
    start = time.monotonic()
    code, err = run(binary, scratch)
    return code, err, time.monotonic() - start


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


def packet(bodies, net=240, node=100):
    """A type 2+ packet from 2:105/1 to 2:<net>/<node> with one message per
    body."""
    us, them = (2, 105, 1), (2, net, node)
    return fido_files.packet(us, them, b"".join(
        fido_files.packed_message(us, them, "Receiver", b"Sender %d" % n, b"Subject %d" % n, body, 0,
                                  "07 Mar 01  13:05:09") for n, body in bodies), when=(2001, 2, 7, 13, 5, 9))


def write_packets(rng, count, nodes, most_in_packet, longest_filler, path_of):
    """Messages 1 to count, a random text each, in packets of 1 to
    most_in_packet messages to random nodes of net 240, the packet of serial
    number s at path_of(s). Answers {number: body} and the next serial
    number."""
    bodies, serial, n = {}, 1, 1
    while n <= count:
        group = []
        for _ in range(rng.randint(1, most_in_packet)):
            if n > count:
                break
            filler = bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz ")
                           for _ in range(rng.randint(20, longest_filler)))
            bodies[n] = ("Message %d\r" % n).encode() + filler + b"\r"
            group.append((n, bodies[n]))
            n += 1
        with open(path_of(serial), "wb") as f:
            f.write(packet(group, 240, rng.randint(1, nodes)))
        serial += 1
    return bodies, serial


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


def word_filler(rng):
    """Text of words with single blanks in lines of at most 60 characters:
    a base reads a long line in pieces, which keeps the words but not a
    blank doubled where a piece ends."""
    lines, line = [], ""
    for _ in range(rng.randint(3, 60)):
        word = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(1, 9)))
        if len(line) + len(word) + 1 > 60:
            lines.append(line)
            line = ""
        line = (line + " " + word).strip()
    return "\r".join(lines + [line]).encode()


def fresh_scratch(scratch, folders, config, keep_config):
    """An empty scratch folder with these folders and the configuration;
    with `keep_config` the compiled configuration files of the last round
    are written back after it."""
    keep = {}
    if os.path.exists(scratch):
        for name in os.listdir(scratch):
            path = os.path.join(scratch, name)
            if keep_config and os.path.isfile(path) and name.lower().endswith((".ctx", ".cti")):
                with open(path, "rb") as f:
                    keep[name] = f.read()
        shutil.rmtree(scratch)
    for d in folders:
        os.makedirs(os.path.join(scratch, d))
    with open(os.path.join(scratch, "Zelnor.cfg"), "w") as f:
        f.write(config)
    for name, data in keep.items():
        with open(os.path.join(scratch, name), "wb") as f:
            f.write(data)


def make_packets(scratch, count, rng, keep_config, config=PKT_CONFIG, words=False):
    fresh_scratch(scratch, ("IN", "NETMAIL"), config, keep_config)
    bodies = {}
    per_packet = 50
    for first in range(1, count + 1, per_packet):
        group = []
        for n in range(first, min(first + per_packet, count + 1)):
            if words:
                filler = word_filler(rng)
            else:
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
        if b"Disk full : " not in log:
            errors.append("full-disk: the log names no full disk: %r" % log[-500:])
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


def big_configuration(scratch):
    """The configuration with 40,000 address items before the scan: it
    takes a while to compile."""
    lines = CONFIG.splitlines()
    data = []
    for k in range(200):
        data.append("DATA ADDRESS A%d" % k)
        data += ["%d:%d/%d" % (1 + i % 6, k, i) for i in range(200)]
        data.append("#END# DATA")
    with open(os.path.join(scratch, "Zelnor.cfg"), "w") as f:
        f.write("\n".join(lines[:4] + data + lines[4:]) + "\n")


LOCKED = "Configuration Locked by another task, Zelnor aborted"


def case_two_copies(binary, scratch, rng, rounds=20, count=60):
    """Two copies start together on one configuration, in three kinds of
    rounds: one copy compiles it while the other waits for the compiled
    files; both read the compiled files; and one compiles a large
    configuration while the other, with no time to wait (the lock wait of
    the tests set to nothing), gives up with exit code 11 and says so. No
    message may be lost, doubled or corrupted."""
    errors = []
    for r in range(rounds):
        kind = ("waits", "compiled", "gives up")[r % 3]
        errors += two_copies_round(binary, scratch, rng, r, kind, count)
    return errors


def late_for_the_compile(results):
    """True when the second copy came after the first had compiled: it then
    waits for the log the first holds, not for the compiled files, and a
    zero lock tick makes it give up there (exit code 6). Under a heavy load
    the first copy can compile before the second has started."""
    return sorted(code for code, _, _ in results) == [0, 6] and any(
        code == 6 and "Opening zelnor.log" in out for code, out, _ in results)


def two_copies_round(binary, scratch, rng, r, kind, count, attempts=3):
    what = "two-copies round %d (%s)" % (r, kind)
    for attempt in range(attempts):
        bodies = make_folder(scratch, count, rng)
        extra = {}
        if kind == "compiled":
            run(binary, scratch)  # compiled before: both copies read the compiled form
            bodies = make_folder_keep_config(scratch, count, rng)
        elif kind == "gives up":
            big_configuration(scratch)
            extra = {"ZELNOR_TEST_LOCK_TICK_MS": "0"}
        a = run(binary, scratch, wait=False, screen=True, extra_env=extra)
        if kind == "gives up":
            # The second starts once the first has begun to compile, so
            # that it surely finds the compiled files held.
            deadline = time.monotonic() + TIMEOUT
            while find_nocase(scratch, "zelnor.cti") is None and a.poll() is None and time.monotonic() < deadline:
                time.sleep(0.002)
        b = run(binary, scratch, wait=False, screen=True, extra_env=extra)
        results = []
        for p in (a, b):
            out, err = p.communicate(timeout=TIMEOUT)
            results.append((p.returncode, out.decode("latin-1"), err.decode("latin-1")))
        errors = []
        found, problems, _ = census(scratch, bodies)
        e, doubled = check(found, problems, 0, what)
        errors += e
        if kind == "gives up" and late_for_the_compile(results) and attempt + 1 < attempts:
            # The round did not meet what it tests; no message may be lost
            # all the same.
            print("%s: the second copy came after the compile; again" % what)
            if errors:
                return errors
            continue
        codes = sorted(code for code, _, _ in results)
        for code, out, err in results:
            if code not in (0, 11):
                errors.append("%s: a copy ended with %d: %s" % (what, code, (out + err)[-500:]))
            if code == 11 and LOCKED not in out:
                errors.append("%s: a copy ended with 11 without saying so: %r" % (what, out[-300:]))
        if kind == "gives up" and codes != [0, 11]:
            errors.append("%s: exit codes %s, not one 0 and one 11" % (what, codes))
        if kind != "gives up" and codes != [0, 0]:
            errors.append("%s: exit codes %s: the loser did not wait" % (what, codes))
        left = [n for n, places in found.items() if any(p.startswith("NETMAIL/") for p in places)]
        if left:
            errors.append("%s: %d messages left in NETMAIL" % (what, len(left)))
        print("%s: exit codes %s" % (what, [c for c, _, _ in results]))
        return errors
    return []


# --- A SCAN that rewrites every message -----------------------------------

REWRITE_CONFIG = """LOGFILE zelnor.log
MAINADDRESS 2:240/100
FIDOAREA NETMAIL NETMAIL
SCAN NETMAIL
#END# SCAN
"""


def restore_messages(folder, originals):
    """Puts the messages back as they were before any run (other files of
    the folder stay, so that leftovers of earlier rounds are seen)."""
    # Written over in place: removing two thousand files is slow on some
    # disks.
    wanted = {"%d.msg" % n for n in originals}
    for name in os.listdir(folder):
        if name.lower().endswith(".msg") and name not in wanted:
            os.remove(os.path.join(folder, name))
    for n, data in originals.items():
        with open(os.path.join(folder, "%d.msg" % n), "wb") as f:
            f.write(data)


def rewrite_census(scratch, bodies, originals):
    """{number: [file]}, problems, other files of NETMAIL, and the numbers
    of the messages that carry this system's Via line."""
    found = {n: [] for n in bodies}
    problems, others, via = [], [], set()
    folder = os.path.join(scratch, "NETMAIL")
    for name in sorted(os.listdir(folder)):
        if not name.lower().endswith(".msg"):
            others.append("NETMAIL/" + name)
            continue
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        number = Number_Of(data[HEADER:])
        if number not in bodies:
            problems.append("NETMAIL/%s: not one of the messages (%d bytes)" % (name, len(data)))
            continue
        if data[:144] != originals[number][:144]:
            problems.append("NETMAIL/%s: the names or the subject of message %d changed" % (name, number))
            continue
        text = data[HEADER:]
        rest = text[len(bodies[number]):]
        if not text.startswith(bodies[number]) or not rest.endswith(b"\0"):
            problems.append("NETMAIL/%s: the text of message %d is not whole" % (name, number))
            continue
        lines = rest[:-1].split(b"\r")
        if lines[-1] != b"" or any(not line.startswith(b"\x01Via 2:240/100 ") for line in lines[:-1]):
            problems.append("NETMAIL/%s: message %d ends in %r" % (name, number, rest[-120:]))
            continue
        if len(lines) > 2:
            problems.append("NETMAIL/%s: message %d has %d Via lines" % (name, number, len(lines) - 1))
        if len(lines) == 2:
            via.add(number)
        found[number].append("NETMAIL/" + name)
    return found, problems, others, via


def case_rewrite_kill(binary, scratch, rng, rounds=4, count=2000):
    """A SCAN with an empty body gives every one of `count` messages this
    system's Via line, each written back in place; the run is killed at cut
    points chosen from the seed, one to three times before a run may end."""
    errors = []
    if os.path.exists(scratch):
        shutil.rmtree(scratch)
    os.makedirs(os.path.join(scratch, "NETMAIL"))
    with open(os.path.join(scratch, "Zelnor.cfg"), "w") as f:
        f.write(REWRITE_CONFIG)
    originals, bodies = {}, {}
    for n in range(1, count + 1):
        filler = bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz ") for _ in range(rng.randint(20, 400)))
        originals[n], bodies[n] = msg_file(n, filler)
    folder = os.path.join(scratch, "NETMAIL")
    restore_messages(folder, originals)
    run(binary, scratch)  # compiles the configuration
    restore_messages(folder, originals)
    code, err, whole = timed_run(binary, scratch)
    found, problems, _, via = rewrite_census(scratch, bodies, originals)
    errors += check(found, problems, 0, "rewrite-kill, uninterrupted")[0]
    if code != 0 or len(via) != count:
        return errors + ["rewrite-kill: an uninterrupted run ended with %d and wrote %d of %d messages: %s" %
                         (code, len(via), count, err[-500:])]
    stray_before = 0
    for r in range(rounds):
        restore_messages(folder, originals)
        cuts = []
        for k in range(1 + r % 3):
            cut = rng.uniform(0.05, 0.95) * whole
            cuts.append("%.3fs" % cut)
            kill_at(binary, scratch, cut)
            found, problems, others, via = rewrite_census(scratch, bodies, originals)
            what = "rewrite-kill round %d (killed after %s of %.3fs)" % (r, ", ".join(cuts), whole)
            errors += check(found, problems, 0, what)[0]
        written_by_kills = len(via)
        code, err = run(binary, scratch)
        if code != 0:
            errors.append("%s: the next run ended with %d: %s" % (what, code, err[-500:]))
        found, problems, others, via = rewrite_census(scratch, bodies, originals)
        errors += check(found, problems, 0, what + ", next run")[0]
        if len(via) != count:
            errors.append("%s: the next run left %d messages without their Via line" % (what, count - len(via)))
        # A leftover is taken away by a later run or at least reused: the
        # folder never gathers more than the runs in flight could leave.
        if len(others) > max(stray_before, 3):
            errors.append("%s: temporary files pile up: %s" % (what, others))
        stray_before = len(others)
        print("%s: %d messages written before the kills; left besides messages: %s" %
              (what, written_by_kills, others))
    return errors


# --- A PKTAREA toss into a JAM base ---------------------------------------

JAM_CONFIG = """LOGFILE zelnor.log
MAINADDRESS 2:240/100
PKTAREA IN PACKETS
MKAREA J JAM/NETMAIL NETMAIL
SCAN PACKETS
MOVE NETMAIL
#END# SCAN
"""

# Set to let jam-kill report messages stored twice as notes (while a
# change to the toss is tried out); a damaged base, a header twice, a lost
# or corrupted message fail the case in any event.
DEFERRED_PACKET_CUTS = False


def find_nocase(folder, name):
    if not os.path.isdir(folder):
        return None
    for n in os.listdir(folder):
        if n.lower() == name.lower():
            return os.path.join(folder, n)
    return None


def read_jam(prefix, count_lag=0):
    """The live messages of a JAM base as [(number, text)], and its
    problems: the index read record by record, each live record naming a
    whole header of its own number; the headers walked one after the other
    from byte 1024 to the end, so that a header no index record names (the
    remnant of a write that broke off) is seen too."""
    folder, stem = os.path.split(prefix)
    paths = {ext: find_nocase(folder, stem + ext) for ext in (".jhr", ".jdx", ".jdt")}
    if paths[".jhr"] is None:
        return [], []
    data = {}
    for ext, path in paths.items():
        if path is None:
            return [], ["the base has no %s" % ext]
        with open(path, "rb") as f:
            data[ext] = f.read()
    jhr, jdx, jdt = data[".jhr"], data[".jdx"], data[".jdt"]
    problems, messages = [], []
    if len(jhr) < 1024 or jhr[:4] != b"JAM\0":
        return [], ["no base header"]
    active, base_number = struct.unpack_from("<I", jhr, 12)[0], struct.unpack_from("<I", jhr, 20)[0]
    if len(jdx) % 8:
        problems.append(".jdx of %d bytes is no whole number of records" % len(jdx))
    numbers = {}
    pos = 1024
    while pos < len(jhr):
        if pos + 76 > len(jhr) or jhr[pos:pos + 4] != b"JAM\0":
            problems.append(".jhr: no whole header at %d (of %d bytes)" % (pos, len(jhr)))
            break
        sub_len = struct.unpack_from("<I", jhr, pos + 8)[0]
        number = struct.unpack_from("<I", jhr, pos + 48)[0]
        numbers.setdefault(number, []).append(pos)
        pos += 76 + sub_len
    for number, places in numbers.items():
        if len(places) > 1:
            problems.append(".jhr: %d headers of number %d, at %s" % (len(places), number, places))
    live = 0
    for k in range(len(jdx) // 8):
        _crc, offset = struct.unpack_from("<II", jdx, k * 8)
        if offset == 0xFFFFFFFF:
            continue
        number = base_number + k
        if offset + 76 > len(jhr) or jhr[offset:offset + 4] != b"JAM\0":
            problems.append("index record of %d names no header (%d)" % (number, offset))
            continue
        h_number, attr = struct.unpack_from("<II", jhr, offset + 48)
        t_off, t_len = struct.unpack_from("<II", jhr, offset + 60)
        if h_number != number:
            problems.append("index record of %d names the header of %d" % (number, h_number))
            continue
        if attr & 0x80000000:
            continue
        live += 1
        if t_off + t_len > len(jdt):
            problems.append("message %d: text past the end of .jdt" % number)
            continue
        messages.append((number, jdt[t_off:t_off + t_len]))
    # The count in the base header is written after the index record: a run
    # killed between the two leaves it one short of the index, for good.
    if not live - count_lag <= active <= live:
        problems.append("the base header counts %d messages, the index holds %d" % (active, live))
    return messages, problems


def jam_packet_census(scratch, bodies, count_lag=0):
    """As packet_census, over the packets of IN and the JAM base."""
    found, problems, others = {n: [] for n in bodies}, [], []
    for name in sorted(os.listdir(os.path.join(scratch, "IN"))):
        if ".pkt" not in name.lower():
            others.append("IN/" + name)
            continue
        with open(os.path.join(scratch, "IN", name), "rb") as f:
            for text in packet_texts(f.read(), held=name.lower().endswith(".held")):
                number = Number_Of(text)
                if number not in bodies or not text.startswith(bodies[number]):
                    problems.append("IN/%s: a message that is none of ours, or not whole" % name)
                else:
                    found[number].append("IN/" + name)
    folder = find_nocase(scratch, "jam") or scratch
    messages, base_problems = read_jam(os.path.join(folder, "netmail"), count_lag)
    if folder != scratch:
        others += ["jam/" + n for n in os.listdir(folder)
                   if n.lower() not in ("netmail.jhr", "netmail.jdx", "netmail.jdt", "netmail.jlr")]
    problems += ["JAM base: " + p for p in base_problems]
    for number, text in messages:
        at = text.find(b"Message ")
        n = Number_Of(text[at:]) if at >= 0 else None
        if n not in bodies or bodies[n] not in text:
            problems.append("JAM base: message %d is none of ours, or not whole: %r" % (number, text[:80]))
        else:
            found[n].append("JAM#%d" % number)
    return found, problems, others


def case_jam_kill(binary, scratch, rng, rounds=4, count=2000):
    """A SCAN of a PKTAREA MOVEs `count` messages (50 to a packet) into a
    JAM base and is killed once or twice in a row at cut points chosen
    from the seed: the base must stay whole and every message be in its
    packet or in the base; the next run tosses the rest."""
    errors = []
    bodies = make_packets(scratch, count, rng, False, JAM_CONFIG)
    run(binary, scratch)
    bodies = make_packets(scratch, count, rng, True, JAM_CONFIG)
    code, err, whole = timed_run(binary, scratch)
    found, problems, _ = jam_packet_census(scratch, bodies)
    errors += check(found, problems, 0, "jam-kill, uninterrupted")[0]
    if code != 0:
        return errors + ["jam-kill: an uninterrupted run ended with %d: %s" % (code, err[-500:])]
    kills = 0
    for r in range(rounds):
        bodies = make_packets(scratch, count, rng, True, JAM_CONFIG)
        cuts = []
        allowed = 0
        for k in range(1 + r % 2):
            cut = rng.uniform(0.05, 0.95) * whole
            cuts.append("%.3fs" % cut)
            kill_at(binary, scratch, cut)
            kills += 1
            what = "jam-kill round %d (killed after %s of %.3fs)" % (r, ", ".join(cuts), whole)
            found, problems, _ = jam_packet_census(scratch, bodies, kills)
            e, doubled = check(found, problems, 10 ** 9 if DEFERRED_PACKET_CUTS else k + 1, what)
            errors += e
            allowed = len(doubled)
        code, err = run(binary, scratch)
        if code != 0:
            errors.append("%s: the next run ended with %d: %s" % (what, code, err[-500:]))
        found, problems, others = jam_packet_census(scratch, bodies, kills)
        e, doubled = check(found, problems, 10 ** 9 if DEFERRED_PACKET_CUTS else allowed, what + ", next run")
        errors += e
        left = [n for n, places in found.items() if any(p.startswith("IN/") for p in places)]
        if left:
            errors.append("%s: the next run left %d messages in their packets" % (what, len(left)))
        if len(others) > 2:
            errors.append("%s: temporary files pile up: %s" % (what, others))
        note = " (stored again: the packet cuts of a killed toss are deferred)" if DEFERRED_PACKET_CUTS else ""
        print("%s: %d messages stored twice after the kills, %d after the next run%s; left: %s" %
              (what, allowed, len(doubled), note if doubled else "", others))
    return errors


# --- RENUMBER killed between its renames and the lastread files ----------

RENUMBER_CONFIG = """LOGFILE zelnor.log
MAINADDRESS 2:240/100
FIDOAREA NETMAIL NETMAIL
RENUMBER NETMAIL
"""

LASTREADS = ("LASTREAD", "LASTREAD.BBS")


def renumber_folder(scratch, rng, count, keep_config):
    """NETMAIL with `count` messages under numbers with gaps, each saying
    its number in its text, and both lastread files, whose words name
    messages, fall in gaps, lie above the last message or are 0. Answers
    the numbers and {file: words}."""
    fresh_scratch(scratch, ("NETMAIL",), RENUMBER_CONFIG, keep_config)
    numbers = sorted(rng.sample(range(1, 6 * count), count))
    for n in numbers:
        data, _ = msg_file(n, b"filler")
        with open(os.path.join(scratch, "NETMAIL", "%d.msg" % n), "wb") as f:
            f.write(data)
    words = {}
    for name in LASTREADS:
        words[name] = [0, numbers[-1] + rng.randint(1, 50)] + [rng.choice(numbers) for _ in range(3)] + \
                      [rng.randint(1, numbers[-1]) for _ in range(3)]
        rng.shuffle(words[name])
        with open(os.path.join(scratch, "NETMAIL", name), "wb") as f:
            f.write(struct.pack("<%dH" % len(words[name]), *words[name]))
    return numbers, words


def renumber_check(scratch, numbers, words, what):
    """Every lastread word names the message it named before (the highest
    message at or below it, 0 for none), under that message's number now."""
    errors = []
    now = {}
    folder = os.path.join(scratch, "NETMAIL")
    for name in os.listdir(folder):
        if name.lower().endswith(".msg"):
            with open(os.path.join(folder, name), "rb") as f:
                now[Number_Of(f.read()[HEADER:])] = int(name[:-4])
    if sorted(now) != numbers:
        errors.append("%s: the folder holds %d messages of %d" % (what, len(now), len(numbers)))
    if find_nocase(folder, "renumber.jnl") is not None:
        errors.append("%s: the journal is left after a whole run" % what)
    for name in LASTREADS:
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        got = list(struct.unpack("<%dH" % (len(data) // 2), data))
        want = []
        for w in words[name]:
            below = [n for n in numbers if n <= w]
            want.append(now.get(below[-1], -1) if below else 0)
        wrong = [(w, g, x) for w, g, x in zip(words[name], got, want) if g != x]
        if wrong:
            errors.append("%s: %s: %d of %d words name other messages (was, now, wanted): %s" %
                          (what, name, len(wrong), len(got), wrong))
    return errors


def case_renumber_kill(binary, scratch, rng, rounds=1, count=2500):
    """RENUMBER of a folder with both lastread files is killed at a point
    chosen from the seed, once or twice; after the next run every lastread
    word names the message it named before."""
    errors = []
    renumber_folder(scratch, rng, count, False)
    run(binary, scratch)  # compiles the configuration
    renumber_folder(scratch, rng, count, True)
    code, err, whole = timed_run(binary, scratch)
    if code != 0:
        return ["renumber-kill: an uninterrupted run ended with %d: %s" % (code, err[-300:])]
    for r in range(rounds):
        numbers, words = renumber_folder(scratch, rng, count, True)
        cuts = []
        for _ in range(1 + r % 2):
            cut = rng.uniform(0.15, 0.95) * whole
            cuts.append("%.3fs" % cut)
            kill_at(binary, scratch, cut)
        what = "renumber-kill round %d (killed after %s of %.3fs)" % (r, ", ".join(cuts), whole)
        code, err = run(binary, scratch)
        if code != 0:
            errors.append("%s: the next run ended with %d: %s" % (what, code, err[-300:]))
        errors += renumber_check(scratch, numbers, words, what)
        put_back = read_log(scratch).count(b"Lastread words put back")
        print("%s: %s" % (what, "words put back from the journal" if put_back else "no journal left"))
    return errors


# --- Message bases meeting a full disk or a kill --------------------------

BASE_AREAS = {
    "J": "MKAREA J BASE/NETMAIL NETMAIL",
    "S": "MKAREA S BASE/NETMAIL NETMAIL",
    "E": "MKAREA E BASE 3 NETMAIL",
    "H": "MKAREA H BASE 3 NETMAIL",
}


def base_config(kind):
    return PKT_CONFIG.replace("FIDOAREA NETMAIL NETMAIL", BASE_AREAS[kind])


def make_base_packets(scratch, count, rng, kind, keep_config, base_dir=None):
    """Packets for a toss into a base of `kind`; the base directory is made
    fresh (at `base_dir` with a link to it, for a small file system)."""
    bodies = make_packets(scratch, count, rng, keep_config, base_config(kind), words=True)
    shutil.rmtree(os.path.join(scratch, "NETMAIL"), ignore_errors=True)
    if base_dir is None:
        base_dir = os.path.join(scratch, "BASE")
    else:
        os.symlink(base_dir, os.path.join(scratch, "BASE"))
    if kind == "E":
        os.makedirs(os.path.join(base_dir, "area1"))
    else:
        os.makedirs(base_dir, exist_ok=True)
    return bodies


DUMP_CONFIG = """LOGFILE zelnor.log
MAINADDRESS 2:240/100
%s
FIDOAREA DUMP DUMP
SCAN NETMAIL
COPYAREA DUMP
#END# COPYAREA
#END# SCAN
"""


def base_dump(binary, scratch, kind):
    """Copies every message of the base into a folder with a run of its own
    configuration (so the base must open and read); answers (exit code,
    stderr, the folder's scratch)."""
    dump = scratch + "-dump"
    if os.path.exists(dump):
        shutil.rmtree(dump)
    os.makedirs(os.path.join(dump, "DUMP"))
    area = BASE_AREAS[kind].replace(" BASE", " " + os.path.join(scratch, "BASE"), 1)
    with open(os.path.join(dump, "Zelnor.cfg"), "w") as f:
        f.write(DUMP_CONFIG % area)
    code, err = run(binary, dump)
    return code, err, dump


def base_check(binary, scratch, kind, bodies, max_doubled, what):
    """After the next run: every message once in the base (read back by a
    dump run), none left in its packet, at most `max_doubled` twice; the
    logs hold no error of a base that does not open."""
    errors = []
    code, err, dump = base_dump(binary, scratch, kind)
    if code != 0:
        errors.append("%s: the dump run ended with %d: %s" % (what, code, err[-300:]))
    found, problems, _ = census_folder(dump, "DUMP", bodies)
    left = []
    for name in sorted(os.listdir(os.path.join(scratch, "IN"))):
        with open(os.path.join(scratch, "IN", name), "rb") as f:
            for text in packet_texts(f.read(), held=name.lower().endswith(".held")):
                n = Number_Of(text)
                if n in found:
                    found[n].append("IN/" + name)
                    left.append(n)
    e, doubled = check(found, problems, max_doubled, what)
    errors += e
    if left:
        errors.append("%s: %d messages left in their packets" % (what, len(left)))
    for folder in (scratch, dump):
        log = read_log(folder)
        if b"5000 in" in log:
            errors.append("%s: the base did not open: %r" % (what, log[-400:]))
    return errors, doubled


def read_log(folder):
    path = find_nocase(folder, "zelnor.log")
    if path is None:
        return b""
    with open(path, "rb") as f:
        return f.read()


def mount_small(mount, size="512k"):
    """A small memory file system at `mount`; False where none can be
    mounted here."""
    os.makedirs(mount, exist_ok=True)
    return os.geteuid() == 0 and subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", mount],
                                                stderr=subprocess.DEVNULL).returncode == 0


def fill_up(mount, leave):
    """Fills the file system at `mount` to the last block, then gives
    `leave` bytes back."""
    filler = os.path.join(mount, "filler")
    with open(filler, "wb", buffering=0) as f:
        try:
            while True:
                f.write(b"\0" * 4096)
        except OSError:
            pass
    os.truncate(filler, max(0, os.path.getsize(filler) - leave))
    return filler


def case_base_full_disk(binary, scratch, rng, rounds=2, count=60):
    """A toss into each kind of base (JAM, Squish, Ezycom-style, Hudson)
    meets a full disk: a write fails with ENOSPC at a point chosen from the
    seed (the fault seam), or the base lies on a small file system filled
    up to a point chosen from the seed (made there before or during the
    toss). The next run, with room again, finds the base opening and tosses
    the rest: every message in the base once, none lost or doubled."""
    errors = []
    small = os.path.join(os.path.dirname(scratch), "base-full-disk-fs")
    can_mount = mount_small(small)
    if not can_mount:
        print("base-full-disk: no small file system can be mounted here; the fault seam only")
    try:
        for kind in ("J", "S", "E", "H"):
            bodies = make_base_packets(scratch, count, rng, kind, False)
            run(binary, scratch)  # compiles the configuration
            for r in range(rounds):
                modes = ["seam", "disk"] if can_mount else ["seam"]
                mode = modes[r % len(modes)]
                base_dir = None
                filler = None
                if mode == "disk":
                    for name in os.listdir(small):
                        path = os.path.join(small, name)
                        if os.path.isdir(path):
                            shutil.rmtree(path)
                        else:
                            os.remove(path)
                    base_dir = os.path.join(small, "BASE")
                bodies = make_base_packets(scratch, count, rng, kind, True, base_dir)
                if mode == "seam":
                    nth = rng.randint(1, 6 * count)
                    extra = {"ZELNOR_TEST_FAULT": "write:%d:28" % nth}
                    point = "write %d fails" % nth
                else:
                    if rng.random() < 0.5:
                        # The base is made, with the first packet, while there
                        # is room; the disk fills up before the rest.
                        packets = sorted(os.listdir(os.path.join(scratch, "IN")))
                        for name in packets[1:]:
                            os.rename(os.path.join(scratch, "IN", name), os.path.join(scratch, name))
                        run(binary, scratch)
                        for name in packets[1:]:
                            os.rename(os.path.join(scratch, name), os.path.join(scratch, "IN", name))
                    leave = rng.randint(0, 16) * 4096
                    filler = fill_up(small, leave)
                    extra = {}
                    point = "%d bytes left" % leave
                what = "base-full-disk %s round %d (%s)" % (kind, r, point)
                code, err = run(binary, scratch, extra_env=extra)
                if filler is not None:
                    os.remove(filler)
                code2, err2 = run(binary, scratch)
                if code2 != 0:
                    errors.append("%s: the next run ended with %d: %s" % (what, code2, err2[-300:]))
                e, _ = base_check(binary, scratch, kind, bodies, 0, what)
                errors += e
                print("%s: exit code %d, then %d" % (what, code, code2))
    finally:
        if can_mount:
            subprocess.run(["umount", small])
    return errors


def case_base_kill(binary, scratch, rng, rounds=2, count=200):
    """A toss into a Squish, Ezycom-style or Hudson base is killed once or
    twice at cut points chosen from the seed (JAM: jam-kill): the next run
    opens the base and tosses the rest; every message is in the base, at
    most the ones in flight twice."""
    errors = []
    for kind in ("S", "E", "H"):
        bodies = make_base_packets(scratch, count, rng, kind, False)
        run(binary, scratch)
        bodies = make_base_packets(scratch, count, rng, kind, True)
        code, err, whole = timed_run(binary, scratch)
        if code != 0:
            errors.append("base-kill %s: an uninterrupted run ended with %d: %s" % (kind, code, err[-300:]))
            continue
        errors += base_check(binary, scratch, kind, bodies, 0, "base-kill %s, uninterrupted" % kind)[0]
        for r in range(rounds):
            bodies = make_base_packets(scratch, count, rng, kind, True)
            cuts = []
            for k in range(1 + r % 2):
                cut = rng.uniform(0.05, 0.95) * whole
                cuts.append("%.3fs" % cut)
                kill_at(binary, scratch, cut)
            what = "base-kill %s round %d (killed after %s of %.3fs)" % (kind, r, ", ".join(cuts), whole)
            code, err = run(binary, scratch)
            if code != 0:
                errors.append("%s: the next run ended with %d: %s" % (what, code, err[-300:]))
            e, doubled = base_check(binary, scratch, kind, bodies, len(cuts), what)
            errors += e
            print("%s: %d messages stored twice" % (what, len(doubled)))
    return errors


# The files a base packer replaces, and where the base's own lock lies:
# the file and the byte another writer locks. The file that holds the lock
# is replaced last: until then a writer that opens the base finds the lock
# held.
PACKED_FILES = {
    "J": ("netmail.jhr", 0, ("netmail.jdt", "netmail.jdx", "netmail.jhr")),
    "S": ("netmail.sqd", 0, ("netmail.sqi", "netmail.sqd")),
    "H": ("msginfo.bbs", 406, ("msghdr.bbs", "msgtxt.bbs", "msgidx.bbs", "msgtoidx.bbs", "msginfo.bbs")),
}


def pack_under_lock(base_dir, kind, hold):
    """Does what a base packer does: takes the base's own lock on the file
    its name leads to, writes every file of the base anew and renames the
    new files over the old ones, keeps the lock `hold` seconds longer (a
    writer waiting for it waits on the old files), then gives it up.
    Answers whether it packed."""
    lock_name, offset, names = PACKED_FILES[kind]
    path = find_nocase(base_dir, lock_name)
    if path is None:
        return False
    try:
        fd = os.open(path, os.O_RDWR)
    except FileNotFoundError:
        return False
    try:
        fcntl.fcntl(fd, fcntl.F_OFD_SETLKW, struct.pack("hhqqi4x", fcntl.F_WRLCK, 0, offset, 1, 0))
        try:
            now = os.stat(path)
        except FileNotFoundError:
            return False
        held = os.fstat(fd)
        if (now.st_dev, now.st_ino) != (held.st_dev, held.st_ino):
            return False  # replaced before the lock came: the next try
        for name in names:
            old = find_nocase(base_dir, name)
            if old is None:
                continue
            shutil.copyfile(old, old + ".pak")
            os.rename(old + ".pak", old)
        time.sleep(hold)
        return True
    finally:
        os.close(fd)


def case_base_pack(binary, scratch, rng, rounds=1, count=300):
    """A toss into a JAM, Squish and Hudson base while a base packer keeps
    replacing the base's files under the base's own lock: every message is
    in the base afterwards, none left in its packet, none twice."""
    errors = []
    for kind in ("J", "S", "H"):
        make_base_packets(scratch, count, rng, kind, False)
        run(binary, scratch)  # compiles the configuration, makes the base
        for r in range(rounds):
            bodies = make_base_packets(scratch, count, rng, kind, True)
            run_env = {"ZELNOR_TEST_LOCK_TICK_MS": "5"}
            # The base stands before the packer starts: the first messages
            # tossed alone.
            packets = sorted(os.listdir(os.path.join(scratch, "IN")))
            for name in packets[1:]:
                os.rename(os.path.join(scratch, "IN", name), os.path.join(scratch, name))
            run(binary, scratch, extra_env=run_env)
            for name in packets[1:]:
                os.rename(os.path.join(scratch, name), os.path.join(scratch, "IN", name))
            p = run(binary, scratch, wait=False, extra_env=run_env)
            packs = 0
            while p.poll() is None:
                if pack_under_lock(os.path.join(scratch, "BASE"), kind, rng.uniform(0.001, 0.02)):
                    packs += 1
                time.sleep(rng.uniform(0.0, 0.01))
            _, err = p.communicate(timeout=TIMEOUT)
            what = "base-pack %s round %d (%d packs)" % (kind, r, packs)
            if p.returncode != 0:
                errors.append("%s: the toss ended with %d: %s" % (what, p.returncode, err.decode("latin-1")[-300:]))
            e, _ = base_check(binary, scratch, kind, bodies, 0, what)
            errors += e
            print("%s: exit code %d" % (what, p.returncode))
    return errors


# --- PACKPKT into a BINKAREA with an archiver -----------------------------

PACK_CONFIG = """LOGFILE zelnor.log
MAINADDRESS 2:240/100
BINKAREA out BINK
PKTAREA PACK PACK
PACKER ZIP zip -q -j -m
PACKER SLOW bin/slowpack
DATA ADDRESSPACKER AP
2:240/1 SLOW
2:240/* ZIP
#END# DATA
PACKPKT PACK BINK AP
"""

# Stands in for a slow archiver: a zip that takes its time, so that a kill
# often finds it at work.
SLOW_PACKER = """#!/bin/sh
sleep 0.05
exec zip -q -j -m "$@"
"""


def pack_packets(scratch, rng, count, nodes, keep_config, config=PACK_CONFIG):
    """Packets with `count` messages in all, for 2:240/1 to 2:240/<nodes>,
    written into the pack directory; answers {number: body}."""
    fresh_scratch(scratch, ("PACK", "out", "bin", "NETMAIL"), config, keep_config)
    with open(os.path.join(scratch, "bin", "slowpack"), "w") as f:
        f.write(SLOW_PACKER)
    os.chmod(os.path.join(scratch, "bin", "slowpack"), 0o755)
    bodies, _ = write_packets(rng, count, nodes, 4, 200,
                              lambda serial: os.path.join(scratch, "PACK", "%08x.pkt" % serial))
    return bodies


def flow_lines(scratch, problems):
    """Every line of every flow file of the outbound, as (file, line);
    a line without its CR LF end, or one that is no attach of the pack
    directory, is a problem."""
    lines = []
    for top, _, names in os.walk(os.path.join(scratch, "out")):
        for name in names:
            path = os.path.join(top, name)
            rel = os.path.relpath(path, scratch)
            if not name.lower().endswith("lo"):
                continue
            with open(path, "rb") as f:
                data = f.read()
            if data and not data.endswith(b"\r\n"):
                problems.append("%s: its last line is torn: %r" % (rel, data[-80:]))
            for line in data.split(b"\r\n"):
                if not line:
                    continue
                word = line.lstrip(b"#^")
                parts = word.replace(b"\\", b"/").split(b"/")
                if b"\r" in line or b"\n" in line or len(parts) < 2 or parts[-2].upper() != b"PACK":
                    problems.append("%s: a torn or foreign line %r" % (rel, line[:80]))
                    continue
                lines.append((rel, word))
    return lines


def pack_census(scratch, bodies):
    """{number: [place]} over the packets of the pack directory and the
    packets inside its bundles; problems; the bundle names; other files."""
    import zipfile
    found, problems, others, bundles = {n: [] for n in bodies}, [], [], []
    pack = os.path.join(scratch, "PACK")

    def take(data, where):
        texts = packet_texts(data)
        for text in texts:
            number = Number_Of(text)
            if number not in bodies or not text.startswith(bodies[number]):
                problems.append("%s: a message that is none of ours, or not whole" % where)
            else:
                found[number].append(where)
        if not data.endswith(b"\0\0") or len(data) < 60:
            problems.append("%s: a packet without its end" % where)

    for name in sorted(os.listdir(pack)):
        path = os.path.join(pack, name)
        lower = name.lower()
        if lower.endswith(".pkt"):
            with open(path, "rb") as f:
                take(f.read(), "PACK/" + name)
        elif len(lower) == 12 and lower[8] == "." and lower[9:11] in ("su", "mo", "tu", "we", "th", "fr", "sa"):
            if os.path.getsize(path) == 0:
                others.append("PACK/" + name)
                continue
            bundles.append(name)
            try:
                with zipfile.ZipFile(path) as z:
                    for member in z.namelist():
                        take(z.read(member), "PACK/%s:%s" % (name, member))
            except zipfile.BadZipFile:
                problems.append("PACK/%s: a damaged bundle" % name)
        else:
            others.append("PACK/" + name)
    return found, problems, others, bundles


def case_pack_kill(binary, scratch, rng, rounds=4, count=240, nodes=12, config=PACK_CONFIG, name="pack-kill"):
    """PACKPKT packs the packets of a pack directory into bundles through
    a real archiver (zip, and a slow one for one node) and writes the flow
    lines (or attach messages); the run is killed at cut points chosen
    from the seed. No packet may be lost: each is a file, inside a bundle,
    or (the one in flight) both; the next run packs what is left, every
    bundle is named by a flow line (an attach), and no flow line is torn."""
    if shutil.which("zip") is None:
        print("%s: skipped, no zip here" % name)
        return []
    errors = []
    bodies = pack_packets(scratch, rng, count, nodes, False, config)
    run(binary, scratch)
    bodies = pack_packets(scratch, rng, count, nodes, True, config)
    code, err, whole = timed_run(binary, scratch)
    if code != 0:
        return ["%s: an uninterrupted run ended with %d: %s" % (name, code, err[-500:])]
    errors += pack_check(scratch, bodies, 0, name + ", uninterrupted", True)[0]
    for r in range(rounds):
        bodies = pack_packets(scratch, rng, count, nodes, True, config)
        cuts = []
        doubled = 0
        for k in range(1 + r % 2):
            cut = rng.uniform(0.05, 0.95) * whole
            cuts.append("%.3fs" % cut)
            kill_at(binary, scratch, cut)
            what = "%s round %d (killed after %s of %.3fs)" % (name, r, ", ".join(cuts), whole)
            e, doubled = pack_check(scratch, bodies, k + 1, what, False)
            errors += e
        code, err = run(binary, scratch)
        if code != 0:
            errors.append("%s: the next run ended with %d: %s" % (what, code, err[-500:]))
        e, after = pack_check(scratch, bodies, doubled, what + ", next run", True)
        errors += e
        print("%s: %d packets in two places after the kills, %d after the next run" % (what, doubled, after))
    return errors


PACK_FIDO_CONFIG = PACK_CONFIG.replace("BINKAREA out BINK", "FIDOAREA NETMAIL NETMAIL").replace(
    "PACKPKT PACK BINK AP", "PACKPKT PACK NETMAIL AP")


def case_pack_fido_kill(binary, scratch, rng, rounds=4):
    """pack-kill with attach messages in a FIDOAREA: a new bundle's attach
    message is stored before the archiver runs, so a run killed in between
    leaves a message the next run extends (or deletes, when the bundle was
    never made), never a bundle that is not sent."""
    # A subject holds 71 characters: the pack directory and a bundle name
    # must fit, so a deep scratch folder gives way to a short one in /tmp.
    short = None
    if len(os.path.join(os.path.abspath(scratch), "PACK", "")) + 12 > 71:
        short = tempfile.mkdtemp(prefix="zpf", dir="/tmp")
        scratch = os.path.join(short, "s")
    errors = case_pack_kill(binary, scratch, rng, rounds, config=PACK_FIDO_CONFIG, name="pack-fido-kill")
    if short is not None:
        if errors:
            print("pack-fido-kill: scratch folder kept: %s" % scratch)
        else:
            shutil.rmtree(short, ignore_errors=True)
    return errors


def attach_subjects(scratch, problems):
    """The attached file of every message of NETMAIL, as (file, word)."""
    words = []
    folder = os.path.join(scratch, "NETMAIL")
    for name in sorted(os.listdir(folder)):
        if not name.lower().endswith(".msg"):
            continue
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        if len(data) < HEADER:
            problems.append("NETMAIL/%s: a message cut short" % name)
            continue
        words.append(("NETMAIL/" + name, data[72:144].split(b"\0")[0].lstrip(b"#^")))
    return words


def pack_check(scratch, bodies, max_doubled, what, finished):
    found, problems, others, bundles = pack_census(scratch, bodies)
    lines = flow_lines(scratch, problems) + attach_subjects(scratch, problems)
    errors, doubled = check(found, problems, 10 ** 9, what)
    # The packet in flight may stand in two places: counted by packets.
    doubled = {p.rsplit(":", 1)[-1] for n in doubled for p in found[n]}
    if len(doubled) > max_doubled:
        errors.append("%s: %d packets in two places (at most %d allowed): %s" %
                      (what, len(doubled), max_doubled, sorted(doubled)[:5]))
    if finished:
        named = {os.path.basename(w.decode("latin-1").replace("\\", "/")).lower() for _, w in lines}
        left = [p for places in found.values() for p in places if ":" not in p]
        if left:
            errors.append("%s: packets left unpacked: %s" % (what, sorted(set(left))[:5]))
        lost = [b for b in bundles if b.lower() not in named]
        if lost:
            errors.append("%s: bundles that no flow line or attach names (never sent): %s" % (what, lost))
        if others:
            errors.append("%s: files left in the pack directory: %s" % (what, others))
    return errors, len(doubled)


# --- DOBINKOUTBOUND --------------------------------------------------------

BINK_CONFIG = """LOGFILE zelnor.log
MAINADDRESS 2:240/100
BINKAREA out BINK
DOBINKOUTBOUND BINK
"""


def bink_files(scratch, rng, count, nodes, lines_count, keep_config):
    """Interim packets with `count` messages in all and interim flow files
    with `lines_count` lines, for 2:240/1 to 2:240/<nodes> in three
    flavours, in the work directory out.zln. Answers ({number: body},
    {line})."""
    fresh_scratch(scratch, ("out", "out.zln"), BINK_CONFIG, keep_config)
    bodies, serial = write_packets(
        rng, count, nodes, 5, 300,
        lambda serial: os.path.join(scratch, "out.zln", "%08x.%sip" % (serial, rng.choice("och"))))
    lines = set()
    for k in range(1, lines_count + 1, 3):
        node = rng.randint(1, nodes)
        text = b""
        for j in range(k, min(k + 3, lines_count + 1)):
            line = b"^PACK/file%04d.%s" % (j, rng.choice([b"zip", b"pkt", b"tic"]))
            lines.add(line.lstrip(b"^"))
            text += line + b"\r\n"
        name = "%08x.%sif" % (serial, rng.choice("fch"))
        with open(os.path.join(scratch, "out.zln", name), "wb") as f:
            f.write(struct.pack("<4H", 2, 240, node, 0) + text)
        serial += 1
    return bodies, lines


def strict_packet_texts(data, where, problems, tail_ok=False):
    """The texts of a packet that must read whole. With `tail_ok`, bytes
    behind the end word pass: an append a kill cut short, which no reader
    looks at and the next merge writes over."""
    texts, pos = [], 58
    if len(data) < 60:
        problems.append("%s: a packet of %d bytes" % (where, len(data)))
        return texts
    while data[pos:pos + 2] == b"\2\0":
        parts, at = [], pos + 34
        for _ in range(4):
            end = data.find(b"\0", at)
            if end < 0:
                problems.append("%s: a message torn at %d" % (where, pos))
                return texts
            parts.append(data[at:end])
            at = end + 1
        texts.append(parts[3])
        pos = at
    if data[pos:] != b"\0\0" and not (tail_ok and data[pos:pos + 2] == b"\0\0"):
        problems.append("%s: damage at %d of %d bytes" % (where, pos, len(data)))
    elif len(data) > pos + 2:
        print("note: %s has %d bytes behind its end word" % (where, len(data) - pos - 2))
    return texts


def bink_census(scratch, bodies, lines, finished):
    """Where each message and flow line stands. Every packet must read
    whole, empty ones included. After a kill (not `finished`) a node's
    packet may carry an append cut short behind its end word, and a new
    node packet may stand whole under its temporary name (*.zlnrtmp, not
    yet sent by any mailer): those are listed in `temps`, not counted."""
    found = {n: [] for n in bodies}
    line_places = {l: [] for l in lines}
    problems, others, temps = [], [], []
    for top in ("out", "out.zln"):
        for folder, _, names in os.walk(os.path.join(scratch, top)):
            for name in sorted(names):
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, scratch)
                ext = name.lower()[-3:]
                with open(path, "rb") as f:
                    data = f.read()
                if name.lower().endswith(".zlnrtmp") and top == "out":
                    temps.append(rel)
                elif ext[1:] in ("ip", "ut"):
                    tail_ok = not finished and top == "out"
                    for text in strict_packet_texts(data, rel, problems, tail_ok):
                        number = Number_Of(text)
                        if number not in bodies or not text.startswith(bodies[number]):
                            problems.append("%s: a message that is none of ours, or not whole" % rel)
                        else:
                            found[number].append(rel)
                elif ext[1:] in ("if", "lo"):
                    body = data[8:] if ext[1:] == "if" else data
                    if body and not body.endswith(b"\r\n"):
                        problems.append("%s: its last line is torn: %r" % (rel, body[-80:]))
                    for line in body.split(b"\r\n"):
                        word = line.lstrip(b"^")
                        if not line:
                            continue
                        if word not in line_places:
                            problems.append("%s: a torn or foreign line %r" % (rel, line[:80]))
                        else:
                            line_places[word].append(rel)
                else:
                    others.append(rel)
    return found, line_places, problems, others, temps


def case_bink_kill(binary, scratch, rng, rounds=4, count=2000, nodes=20, lines_count=300):
    """DOBINKOUTBOUND folds interim packets and interim flow files into
    the outbound and is killed at cut points chosen from the seed: no
    message or flow line lost, at most the file in flight in both places,
    no packet or flow file torn, and the next run folds the rest."""
    errors = []
    bodies, lines = bink_files(scratch, rng, count, nodes, lines_count, False)
    run(binary, scratch)
    bodies, lines = bink_files(scratch, rng, count, nodes, lines_count, True)
    code, err, whole = timed_run(binary, scratch)
    if code != 0:
        return ["bink-kill: an uninterrupted run ended with %d: %s" % (code, err[-500:])]
    errors += bink_check(scratch, bodies, lines, 0, "bink-kill, uninterrupted", True)[0]
    for r in range(rounds):
        bodies, lines = bink_files(scratch, rng, count, nodes, lines_count, True)
        cuts = []
        doubled = 0
        for k in range(1 + r % 3):
            cut = rng.uniform(0.05, 0.95) * whole
            cuts.append("%.3fs" % cut)
            kill_at(binary, scratch, cut)
            what = "bink-kill round %d (killed after %s of %.3fs)" % (r, ", ".join(cuts), whole)
            e, doubled = bink_check(scratch, bodies, lines, k + 1, what, False)
            errors += e
        code, err = run(binary, scratch)
        if code != 0:
            errors.append("%s: the next run ended with %d: %s" % (what, code, err[-500:]))
        e, _ = bink_check(scratch, bodies, lines, doubled, what + ", next run", True)
        errors += e
        print("%s: %d files in two places after the kills" % (what, doubled))
    return errors


def bink_check(scratch, bodies, lines, max_files_doubled, what, finished):
    """Messages and lines each in one place; those of at most
    `max_files_doubled` interim files (the ones in flight) in two."""
    found, line_places, problems, others, temps = bink_census(scratch, bodies, lines, finished)
    errors = ["%s: %s" % (what, p) for p in problems]
    # One temporary file at most for each kill, and none once a run ends:
    # the next merge into the same packet takes it over.
    if len(temps) > (0 if finished else max_files_doubled):
        errors.append("%s: temporary files pile up: %s" % (what, temps))
    lost = [n for n, p in found.items() if not p] + [l for l, p in line_places.items() if not p]
    if lost:
        errors.append("%s: %d messages or lines lost, e.g. %s" % (what, len(lost), lost[:5]))
    # The messages (or lines) of one interim file in flight share their
    # places: each set of places stands for one file.
    doubled_files = {tuple(p) for p in found.values() if len(p) > 1}
    doubled_files |= {tuple(p) for p in line_places.values() if len(p) > 1}
    if len(doubled_files) > max_files_doubled or any(len(p) > 2 for p in doubled_files):
        errors.append("%s: the contents of %d interim files stand twice: %s" %
                      (what, len(doubled_files), sorted(doubled_files)[:5]))
    if finished:
        left = [p for places in list(found.values()) + list(line_places.values()) for p in places if ".zln" in p]
        if left:
            errors.append("%s: interim files left in the work directory: %s" % (what, sorted(set(left))[:5]))
    if others:
        errors.append("%s: other files: %s" % (what, others))
    return errors, len(doubled_files)


# --- Two different jobs on one folder -------------------------------------

TWO_JOBS = {
    "renumber": "RENUMBER NETMAIL\n",
    "rewrite": "SCAN NETMAIL\n#END# SCAN\n",
    "move": "SCAN NETMAIL\nMOVE OUTA\n#END# SCAN\n",
    "copykill": "SCAN NETMAIL\nCOPYAREA OUTB\n#END# COPYAREA\nKILL\n#END# SCAN\n",
    "split": "SCAN NETMAIL\nSPLIT 400\n#ELSE# SPLIT\nKILL\n#END# SPLIT\n#END# SCAN\n",
}


def job_config(scratch, job):
    folders = "".join("FIDOAREA %s %s\n" % (os.path.join(scratch, name), name) for name in ("NETMAIL", "OUTA", "OUTB"))
    return "LOGFILE zelnor.log\nMAINADDRESS 2:240/100\n" + folders + TWO_JOBS[job]


def two_jobs_folder(scratch, count, rng):
    """NETMAIL with `count` messages under numbers with gaps, each of two
    lines that name it; answers {number: (line, line)}."""
    for name in ("NETMAIL", "OUTA", "OUTB"):
        path = os.path.join(scratch, name)
        if os.path.exists(path):
            shutil.rmtree(path)
        os.makedirs(path)
    lines = {}
    numbers = sorted(rng.sample(range(1, count * 3), count))
    for k, file_number in enumerate(numbers, 1):
        more = [b"#%d.%d " % (k, i) + bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz ")
                                           for _ in range(rng.randint(60, 200))) for i in (1, 2, 3)]
        data, _ = msg_file(k, b"\r".join(more))
        with open(os.path.join(scratch, "NETMAIL", "%d.msg" % file_number), "wb") as f:
            f.write(data)
        lines[k] = [b"Message %d" % k] + more
    return lines


def line_census(scratch, lines):
    """How often each line of each message stands in the three folders (a
    split part holds some of them); problems with files."""
    seen = {k: {line: 0 for line in ls} for k, ls in lines.items()}
    problems = []
    for folder in ("NETMAIL", "OUTA", "OUTB"):
        for name in sorted(os.listdir(os.path.join(scratch, folder))):
            if not name.lower().endswith(".msg"):
                problems.append("%s/%s: not a message" % (folder, name))
                continue
            with open(os.path.join(scratch, folder, name), "rb") as f:
                text = f.read()[HEADER:].rstrip(b"\0")
            for line in text.split(b"\r"):
                m = re.match(rb"(?:Message |#)(\d+)", line)
                if m and int(m.group(1)) in seen and line in seen[int(m.group(1))]:
                    seen[int(m.group(1))][line] += 1
    return seen, problems


def case_two_jobs(binary, scratch, rng, rounds=1, count=300):
    """Every pair of different jobs on one folder, `rounds` times each."""
    errors = []
    jobs = sorted(TWO_JOBS)
    pairs = [(a, b) for i, a in enumerate(jobs) for b in jobs[i + 1:]]
    if os.path.exists(scratch):
        shutil.rmtree(scratch)
    os.makedirs(scratch)
    homes = {}
    for job in jobs:
        home = os.path.join(scratch, "home-" + job)
        os.makedirs(home)
        with open(os.path.join(home, "Zelnor.cfg"), "w") as f:
            f.write(job_config(scratch, job))
        homes[job] = home
    two_jobs_folder(scratch, 1, rng)
    for job in jobs:
        run(binary, homes[job])  # compiles the configuration
    for a, b in pairs:
        for r in range(rounds):
            lines = two_jobs_folder(scratch, count, rng)
            # Both start at once: the folder's random numbering decides where
            # their work on it meets, without a wait in real time.
            what = "two-jobs %s + %s round %d" % (a, b, r)
            first = run(binary, homes[a], wait=False)
            second = run(binary, homes[b], wait=False)
            for job, p in ((a, first), (b, second)):
                _, err = p.communicate(timeout=TIMEOUT)
                if p.returncode != 0:
                    errors.append("%s: %s ended with %d: %s" % (what, job, p.returncode, err.decode("latin-1")[-300:]))
            seen, problems = line_census(scratch, lines)
            errors += ["%s: %s" % (what, p) for p in problems]
            lost = [k for k, c in seen.items() if 0 in c.values()]
            doubled = [k for k, c in seen.items() if max(c.values()) > 1]
            if lost:
                errors.append("%s: %d messages lost (wholly or in part), e.g. %s" % (what, len(lost), lost[:5]))
            if doubled:
                errors.append("%s: %d messages stand twice, e.g. %s" % (what, len(doubled), doubled[:5]))
    return errors


# --- Read-only source folders ---------------------------------------------

READ_ONLY_JOBS = {
    "move": ("FIDOAREA NETMAIL NETMAIL\nFIDOAREA OUT OUT\nSCAN NETMAIL\nMOVE OUT\n#END# SCAN\n", True),
    "split": ("FIDOAREA NETMAIL NETMAIL\nSCAN NETMAIL\nSPLIT 400\n#ELSE# SPLIT\nKILL\n#END# SPLIT\n#END# SCAN\n", True),
    "movefile": ("MOVEFILE NETMAIL/*.MSG OUT/*.MSG\n", False),
}


def run_unprivileged(binary, scratch):
    """Runs the binary as a user without rights over other users' files
    when this runs as root (root writes any folder); answers (exit code,
    screen, stderr, seconds)."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": "UTC", "LANG": "C", "Zelnor": scratch}
    for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if k in os.environ:
            env[k] = os.environ[k]
    extra = {}
    if os.geteuid() == 0:
        extra = {"user": 65534, "group": 65534, "extra_groups": []}
    start = time.monotonic()
    p = subprocess.Popen([binary], cwd=scratch, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **extra)
    out, err = p.communicate(timeout=TIMEOUT)
    return p.returncode, out.decode("latin-1"), err.decode("latin-1"), time.monotonic() - start


def give_away(path, uid):
    for root, dirs, files in os.walk(path):
        for name in dirs + files:
            os.chown(os.path.join(root, name), uid, uid)
    os.chown(path, uid, uid)


def reachable_by_all():
    """A new folder under the system's temporary folder that every user can
    enter (mode 0755), for runs as another user: the clone and TMPDIR may
    lie in folders only their owner can enter."""
    base = "/tmp" if os.path.isdir("/tmp") else tempfile.gettempdir()
    folder = tempfile.mkdtemp(prefix="zelnor-ro-", dir=base)
    os.chmod(folder, 0o755)
    return folder


def case_read_only(binary, scratch, rng, rounds=None):
    if os.geteuid() != 0:
        return read_only_jobs(binary, scratch, os.geteuid())
    # Run as nobody: a copy of the binary and the folders under a folder
    # nobody can reach, whatever the mode of the clone's folders.
    shared = reachable_by_all()
    try:
        copy = os.path.join(shared, "zelnor")
        shutil.copy2(binary, copy)
        os.chmod(copy, 0o755)
        return read_only_jobs(copy, os.path.join(shared, "jobs"), 65534)
    finally:
        for root, dirs, _ in os.walk(shared):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o755)
        shutil.rmtree(shared, ignore_errors=True)


def read_only_jobs(binary, scratch, uid):
    errors = []
    for job, (body, messages) in sorted(READ_ONLY_JOBS.items()):
        home = os.path.join(scratch, job)
        if os.path.exists(home):
            for root, dirs, _ in os.walk(home):
                for d in dirs:
                    os.chmod(os.path.join(root, d), 0o755)
            shutil.rmtree(home)
        os.makedirs(os.path.join(home, "NETMAIL"))
        os.makedirs(os.path.join(home, "OUT"))
        with open(os.path.join(home, "Zelnor.cfg"), "w") as f:
            f.write("LOGFILE zelnor.log\nMAINADDRESS 2:240/100\n" + body)
        give_away(home, uid)
        run_unprivileged(binary, home)  # compiles the configuration
        originals = {}
        for n in (1, 2):
            filler = b"x" * 200 + b"\r" + b"y" * 200 + b"\r" + b"z" * 200
            data, _ = msg_file(n, filler)
            originals["%d.msg" % n] = data
            with open(os.path.join(home, "NETMAIL", "%d.msg" % n), "wb") as f:
                f.write(data)
        give_away(home, uid)
        os.chmod(os.path.join(home, "NETMAIL"), 0o555)
        for r in range(3):
            what = "read-only %s run %d" % (job, r + 1)
            code, out, err, seconds = run_unprivileged(binary, home)
            if code != 6:
                errors.append("%s: exit code %d, not 6: %s" % (what, code, (out + err)[-300:]))
            if "Waiting for locked file" in out:
                errors.append("%s: a refused permission was waited on" % what)
            now = {name: open(os.path.join(home, "NETMAIL", name), "rb").read()
                   for name in os.listdir(os.path.join(home, "NETMAIL"))}
            if now != originals:
                errors.append("%s: the source folder changed: %s" % (what, sorted(now)))
            left = os.listdir(os.path.join(home, "OUT"))
            if left:
                errors.append("%s: copies left in the target: %s" % (what, sorted(left)))
            with open(os.path.join(home, "zelnor.log"), "rb") as f:
                log = f.read().decode("latin-1")
            if "Access Denied : " not in log or re.search(r"(Deleting|Opening|Creating)[^ ]", log):
                errors.append("%s: no error naming the file after a blank in the log" % what)
        os.chmod(os.path.join(home, "NETMAIL"), 0o755)
        print("read-only %s: checked" % job)
    return errors


# --- A stamped scan with one failing message ------------------------------

STAMP_CONFIG = """LOGFILE zelnor.log
MAINADDRESS 2:240/100
FIDOAREA NETMAIL NETMAIL
FIDOAREA OUT OUT
SCAN NETMAIL LAST
COPYAREA OUT
#END# COPYAREA
#END# SCAN
"""


def hold_deny_write(path):
    """Opens `path` as another copy holding it read-only, denying writes
    would (the share markers of the program's open modes)."""
    fd = os.open(path, os.O_RDONLY)
    base = 1 << 62
    for marker in (1, 4):  # open for reading, denies writing
        fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi4x", fcntl.F_RDLCK, 0, base + marker, 1, 0))
    return fd


def case_stamp_error(binary, scratch, rng, rounds=None):
    errors = []
    bodies = make_folder(scratch, 4, rng)
    with open(os.path.join(scratch, "Zelnor.cfg"), "w") as f:
        f.write(STAMP_CONFIG)
    held = hold_deny_write(os.path.join(scratch, "NETMAIL", "2.msg"))
    try:
        for r in range(3):
            code, err = run(binary, scratch, extra_env={"ZELNOR_TEST_LOCK_TICK_MS": "1"})
            found, problems, others = census_folder(scratch, "OUT", bodies)
            errors += ["stamp-error run %d: %s" % (r + 1, p) for p in problems]
            copies = {n: len(p) for n, p in found.items()}
            want = {n: (r + 1 if n == 2 else 1) for n in bodies}
            if copies != want:
                errors.append("stamp-error run %d: copies %s, wanted %s" % (r + 1, copies, want))
    finally:
        os.close(held)
    return errors


def case_stamp_kill(binary, scratch, rng, rounds=1, count=3000):
    errors = []
    bodies = make_folder(scratch, count, rng)
    with open(os.path.join(scratch, "Zelnor.cfg"), "w") as f:
        f.write(STAMP_CONFIG)
    folder = os.path.join(scratch, "NETMAIL")
    originals = {n: open(os.path.join(folder, "%d.msg" % n), "rb").read() for n in bodies}
    out = os.path.join(scratch, "OUT")

    def fresh():
        restore_messages(folder, originals)
        shutil.rmtree(out)
        os.makedirs(out)
        for name in os.listdir(scratch):
            if name.lower().startswith("last."):
                os.remove(os.path.join(scratch, name))

    run(binary, scratch)  # compiles the configuration
    fresh()
    code, err, whole = timed_run(binary, scratch)
    if code != 0:
        return ["stamp-kill: an uninterrupted run ended with %d: %s" % (code, err[-500:])]
    errors += check(*census_folder(scratch, "OUT", bodies)[:2], 0, "stamp-kill, uninterrupted")[0]
    for r in range(rounds):
        fresh()
        cuts = []
        for k in range(1 + r % 2):
            cut = rng.uniform(0.05, 0.95) * whole
            cuts.append("%.3fs" % cut)
            kill_at(binary, scratch, cut)
        what = "stamp-kill round %d (killed after %s of %.3fs)" % (r, ", ".join(cuts), whole)
        copied = sum(1 for places in census_folder(scratch, "OUT", bodies)[0].values() if places)
        code, err = run(binary, scratch)
        if code != 0:
            errors.append("%s: the next run ended with %d: %s" % (what, code, err[-500:]))
        found, problems, _ = census_folder(scratch, "OUT", bodies)
        errors += check(found, problems, len(cuts), what)[0]
        left = [n for n in os.listdir(scratch) if n.lower().endswith(".tij")]
        if left:
            errors.append("%s: the journal stays after a whole run: %s" % (what, left))
        code, err = run(binary, scratch)
        again = census_folder(scratch, "OUT", bodies)[0]
        if any(len(again[n]) != len(found[n]) for n in bodies):
            errors.append("%s: the run after the whole one copied again" % what)
        print("%s: %d messages copied before the kills, %d twice" %
              (what, copied, sum(1 for p in found.values() if len(p) > 1)))
    return errors


CASES = {"move-kill": case_move_kill, "two-copies": case_two_copies, "full-disk": case_full_disk,
         "pkt-kill": case_pkt_kill, "rewrite-kill": case_rewrite_kill, "jam-kill": case_jam_kill,
         "pack-kill": case_pack_kill, "bink-kill": case_bink_kill, "pack-fido-kill": case_pack_fido_kill,
         "base-full-disk": case_base_full_disk, "base-kill": case_base_kill, "base-pack": case_base_pack,
         "renumber-kill": case_renumber_kill,
         "two-jobs": case_two_jobs, "read-only": case_read_only, "stamp-error": case_stamp_error,
         "stamp-kill": case_stamp_kill}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--rounds", type=int, default=None,
                        help="rounds of each killing case (more cut points; two-copies: rounds of two copies)")
    parser.add_argument("--case", choices=sorted(CASES), action="append")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 30)
    print("seed %d (replay with --seed %d)" % (seed, seed))
    rng = random.Random(seed)
    cases = args.case or list(CASES)
    binary = os.path.abspath(args.binary)
    errors = []
    for name in cases:
        scratch = os.path.abspath(os.path.join(args.scratch, name))
        start = time.monotonic()
        if args.rounds is not None and name not in ("full-disk",):
            errors += CASES[name](binary, scratch, rng, rounds=args.rounds)
        else:
            errors += CASES[name](binary, scratch, rng)
        print("%s: %.1fs" % (name, time.monotonic() - start))
    for e in errors:
        print("FAIL " + e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
