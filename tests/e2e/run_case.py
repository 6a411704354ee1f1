#!/usr/bin/env python3
"""Runs one end-to-end case: the real zelnor in a scratch copy of the case.

Usage: run_case.py --binary PATH/zelnor --case CASE_DIR --scratch SCRATCH_DIR

See README.md beside this file for what a case folder holds.
Exit status 0 when the case passes, 1 when it fails (with a diff on stdout).
"""

import argparse
import difflib
import fnmatch
import os
import re
import shutil
import stat
import random
import subprocess
import sys
import tempfile
import threading
import time

TIMEOUT_SECONDS = 120
KEEP_FILE = ".keep"


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def read_text(path):
    # Latin-1 maps every byte to one character, so nothing is lost or
    # re-encoded: code page 437 bytes compare as themselves.
    return read_bytes(path).decode("latin-1")


def lines_of(text):
    """Lines without their line ends; a CR before the LF is dropped too."""
    if text == "":
        return []
    parts = text.split("\n")
    if parts[-1] == "":
        parts.pop()
    return [p[:-1] if p.endswith("\r") else p for p in parts]


def substitute(text, scratch, case_dir):
    return text.replace("{scratch}", scratch).replace("{case}", case_dir)


# --- Expected lines -------------------------------------------------------
#
# An expected line matches an actual line literally, except for:
#   {*}     any run of characters (also none)
#   {TIME}  a time hh:mm:ss
#   {DATE}  a date: digits and letters with '-', '.', '/' or blanks between
#   {NUM}   a number, possibly with blanks in front
#   {{ and }}  literal braces
# A line "re:<regex>" matches when the regex matches the whole line.
# A line "{...}" stands for any number of lines (also none).

_TOKEN = re.compile(r"\{\{|\}\}|\{\*\}|\{TIME\}|\{DATE\}|\{NUM\}")
_TOKEN_REGEX = {
    "{{": re.escape("{"),
    "}}": re.escape("}"),
    "{*}": ".*?",
    "{TIME}": r"\d\d:\d\d:\d\d",
    "{DATE}": r"[0-9A-Za-z]+(?:[-./ ][0-9A-Za-z]+)*",
    "{NUM}": r" *-?\d+",
}


def line_regex(expected):
    if expected.startswith("re:"):
        return expected[3:]
    out, at = [], 0
    for m in _TOKEN.finditer(expected):
        out.append(re.escape(expected[at : m.start()]))
        out.append(_TOKEN_REGEX[m.group(0)])
        at = m.end()
    out.append(re.escape(expected[at:]))
    return "".join(out)


def lines_match(expected, actual):
    """True when the actual lines match the expected lines and patterns."""
    regexes = [None if e == "{...}" else re.compile(line_regex(e), re.S) for e in expected]

    # Simple backtracking over the "{...}" lines; cases are small.
    def match(i, j):
        while i < len(regexes):
            if regexes[i] is None:
                return any(match(i + 1, k) for k in range(j, len(actual) + 1))
            if j >= len(actual) or not regexes[i].fullmatch(actual[j]):
                return False
            i, j = i + 1, j + 1
        return j == len(actual)

    return match(0, 0)


def show(text):
    """A line with unprintable characters, and blanks at its end, written as escapes."""
    body = text.rstrip(" ")
    shown = "".join(c if 32 <= ord(c) < 127 else "\\x%02x" % ord(c) for c in body)
    return shown + "\\x20" * (len(text) - len(body))


def lines_diff(label, expected, actual):
    diff = difflib.unified_diff(
        [show(e) for e in expected],
        [show(a) for a in actual],
        fromfile="expected " + label,
        tofile="actual " + label,
        lineterm="",
    )
    return "\n".join(diff)


# --- Trees -----------------------------------------------------------------


def copy_tree(source, target):
    """Copies the input tree; a .keep file only makes its folder exist."""
    for root, dirs, files in os.walk(source):
        rel = os.path.relpath(root, source)
        dest = target if rel == "." else os.path.join(target, rel)
        os.makedirs(dest, exist_ok=True)
        for name in files:
            if name != KEEP_FILE:
                shutil.copy2(os.path.join(root, name), os.path.join(dest, name))


def tree_files(top):
    """Relative paths of every file, and of every empty folder (as 'dir/.keep')."""
    found = set()
    for root, dirs, files in os.walk(top):
        rel = os.path.relpath(root, top)
        rel = "" if rel == "." else rel + "/"
        for name in files:
            found.add(rel + name)
        if not files and not dirs and rel:
            found.add(rel + KEEP_FILE)
    return found


def ignored(path, patterns):
    upper = path.upper()
    base = upper.rsplit("/", 1)[-1]
    return any(fnmatch.fnmatchcase(upper, p.upper()) or fnmatch.fnmatchcase(base, p.upper()) for p in patterns)


def compare_tree(expected_dir, scratch, patterns):
    problems = []
    expected = {p for p in tree_files(expected_dir) if not ignored(p, patterns)}
    # In expected/, a .keep file asks only that its folder exists.
    keeps = {p for p in expected if p == KEEP_FILE or p.endswith("/" + KEEP_FILE)}
    actual = {p for p in tree_files(scratch) if not ignored(p, patterns)}
    for keep in sorted(keeps):
        folder = keep[: -len(KEEP_FILE)].rstrip("/")
        if not os.path.isdir(os.path.join(scratch, folder)):
            problems.append("missing folder: " + folder)
        actual.discard(keep)
    for path in sorted(expected - keeps - actual):
        problems.append("missing file: " + path)
    for path in sorted(actual - expected):
        # An empty folder that expected/ holds files for is reported by them.
        if path.endswith("/" + KEEP_FILE) and any(e.startswith(path[: -len(KEEP_FILE)]) for e in expected):
            continue
        if path.endswith("/" + KEEP_FILE):
            problems.append("unexpected empty folder: " + path[: -len(KEEP_FILE) - 1])
        else:
            problems.append("unexpected file: " + path)
    for path in sorted((expected - keeps) & actual):
        want = read_bytes(os.path.join(expected_dir, path))
        got = read_bytes(os.path.join(scratch, path))
        if want != got:
            problems.append("different file: " + path)
            problems.append(
                lines_diff(path, lines_of(want.decode("latin-1")), lines_of(got.decode("latin-1")))
                or "  (the bytes differ in line ends or at the end of the file)"
            )
    return problems


def find_nocase(top, rel):
    """The path of rel under top, each component matched without regard to case."""
    path = top
    for part in rel.split("/"):
        if not os.path.isdir(path):
            return None
        names = sorted(os.listdir(path))
        exact = [n for n in names if n == part]
        other = [n for n in names if n.upper() == part.upper()]
        if not exact and not other:
            return None
        path = os.path.join(path, (exact or other)[0])
    return path


# --- The case --------------------------------------------------------------


def build_environment(case_dir, scratch, run_dir=None):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": "UTC", "LANG": "C", "Zelnor": scratch}
    # Sanitizer settings of the test run reach the program under test.
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    # A later run takes the case's environment and then its own env file.
    env_files = [os.path.join(d, "env") for d in (case_dir, run_dir) if d]
    for env_file in [f for f in env_files if os.path.exists(f)]:
        for line in lines_of(read_text(env_file)):
            if line.strip() == "" or line.startswith("#"):
                continue
            if line.startswith("-"):
                env.pop(line[1:].strip(), None)  # "-NAME" removes a default
                continue
            if "=" not in line:
                raise SystemExit("env: a line needs NAME=VALUE or -NAME: " + line)
            name, value = line.split("=", 1)
            env[name] = substitute(value, scratch, case_dir)
    return env


SKIP = 77  # the exit code CTest counts as skipped


def run_script(case_dir, scratch, words):
    """python SCRIPT [ARGS]: runs a script of the case folder in the scratch
    folder; answers a problem text when it fails, else None."""
    script = os.path.join(case_dir, words[0])
    proc = subprocess.run([sys.executable, "-S", script] + words[1:], cwd=scratch,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIMEOUT_SECONDS)
    if proc.returncode == SKIP:
        # The script's peer is missing: the whole case is skipped, saying why.
        print(proc.stdout.decode("latin-1").rstrip("\n"))
        raise SystemExit(SKIP)
    if proc.returncode != 0:
        return "script %s failed:\n%s" % (" ".join(words), proc.stdout.decode("latin-1").rstrip("\n"))
    return None


def apply_before(run_dir, case_dir, scratch):
    """Carries out the `before` lines of a run, one action a line. Answers
    the actions to finish after the run (files held open by `partial`)."""
    finishers = []
    path = os.path.join(run_dir, "before")
    if not os.path.exists(path):
        return finishers
    for line in lines_of(read_text(path)):
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        action, rel = words[0], words[1] if len(words) > 1 else ""
        target = find_nocase(scratch, rel) or os.path.join(scratch, rel)
        if action == "touch":
            # touch PATH [SECONDS]: moves the time stamp by SECONDS (default 10)
            # from what it is now, creating an empty file when it is missing.
            seconds = float(words[2]) if len(words) > 2 else 10.0
            if not os.path.exists(target):
                open(target, "ab").close()
            st = os.stat(target)
            os.utime(target, (st.st_atime + seconds, st.st_mtime + seconds))
        elif action == "remove":
            os.remove(target)
        elif action == "readonly":
            # readonly PATH: takes every write bit away, as git cannot keep it.
            mode = os.stat(target).st_mode
            os.chmod(target, mode & ~(stat.S_IWUSR | stat.S_IWGRP | stat.S_IWOTH))
        elif action == "cut":
            # cut PATH N: removes the last N bytes of the file.
            data = read_bytes(target)
            with open(target, "wb") as f:
                f.write(data[: max(0, len(data) - int(words[2]))])
        elif action == "link":
            # link PATH TARGET: a symbolic link to TARGET ({scratch} and
            # {case} stand for those folders).
            os.symlink(substitute(words[2], scratch, case_dir), os.path.join(scratch, rel))
        elif action == "fifo":
            os.mkfifo(os.path.join(scratch, rel))
        elif action == "mode":
            # mode PATH OCTAL: sets the permission bits.
            os.chmod(target, int(words[2], 8))
        elif action == "python":
            problem = run_script(case_dir, scratch, words[1:])
            if problem:
                raise SystemExit("before: " + problem)
        elif action == "partial":
            # partial PATH SOURCE N: writes the first N bytes of SOURCE (in
            # the case folder) to PATH and keeps it open, as a program still
            # writing it; the rest follows after the run.
            data = read_bytes(os.path.join(case_dir, words[2]))
            f = open(os.path.join(scratch, rel), "wb")
            f.write(data[: int(words[3])])
            f.flush()

            def finish(f=f, rest=data[int(words[3]) :]):
                f.write(rest)
                f.close()

            finishers.append(finish)
        else:
            raise SystemExit("before: unknown action " + action)
    return finishers


def apply_after(run_dir, case_dir, scratch):
    """The checks of an `after` file; answers a list of problems."""
    problems = []
    path = os.path.join(run_dir, "after")
    if not os.path.exists(path):
        return problems
    for line in lines_of(read_text(path)):
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        if words[0] == "python":
            problem = run_script(case_dir, scratch, words[1:])
            if problem:
                problems.append(problem)
        elif words[0] == "mode":
            # mode PATH OCTAL: the file has these permission bits.
            target = find_nocase(scratch, words[1])
            if target is None:
                problems.append("mode: no file " + words[1])
            else:
                got = os.lstat(target).st_mode & 0o7777
                if got != int(words[2], 8):
                    problems.append("mode of %s is %o, expected %s" % (words[1], got, words[2]))
        elif words[0] == "kind":
            # kind PATH file|link|fifo: what the entry is (a link not followed).
            path = os.path.join(scratch, words[1])
            kinds = {"file": stat.S_ISREG, "link": stat.S_ISLNK, "fifo": stat.S_ISFIFO}
            if not os.path.lexists(path):
                problems.append("kind: no entry " + words[1])
            elif not kinds[words[2]](os.lstat(path).st_mode):
                problems.append("%s is no longer a %s" % (words[1], words[2]))
        else:
            raise SystemExit("after: unknown action " + words[0])
    return problems


class Deliverer(threading.Thread):
    """Delivers copies of a message into a folder the way careful tossers
    do: written under a temporary name, then renamed to the next free
    number; one every MIN..MAX milliseconds for SECONDS seconds."""

    def __init__(self, scratch, case_dir, line):
        super().__init__(daemon=True)
        words = line.split()
        self.folder = find_nocase(scratch, words[0]) or os.path.join(scratch, words[0])
        self.data = read_bytes(os.path.join(case_dir, words[1]))
        self.low, self.high = int(words[2]) / 1000.0, int(words[3]) / 1000.0
        self.seconds = float(words[4])
        self.count = 0

    def run(self):
        end = time.monotonic() + self.seconds
        while time.monotonic() < end:
            numbers = [int(n.split(".")[0]) for n in os.listdir(self.folder)
                       if n.lower().endswith(".msg") and n.split(".")[0].isdigit()]
            number = max(numbers, default=0) + 1
            temp = os.path.join(self.folder, "deliver.$$$")
            with open(temp, "wb") as f:
                f.write(self.data)
            time.sleep(random.uniform(0, self.low))
            os.rename(temp, os.path.join(self.folder, "%d.msg" % number))
            self.count += 1
            time.sleep(random.uniform(self.low, self.high))


# The hold_file helper (--holder), for runs with a `hold` file.
HOLDER = None


def start_holders(hold_file, scratch):
    """Starts one holding process per line "MODE PATH" of a hold file;
    answers the processes and a list of problems."""
    procs, problems = [], []
    for line in lines_of(read_text(hold_file)):
        if not line.strip() or line.startswith("#"):
            continue
        mode, rel = line.split(None, 1)
        if HOLDER is None:
            problems.append("the case holds files, but no --holder was given")
            break
        p = subprocess.Popen([HOLDER, mode, os.path.join(scratch, rel.strip())],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        procs.append(p)
        answer = p.stdout.readline().decode("latin-1").strip()
        if answer != "held":
            problems.append("could not hold " + rel.strip() + ": " + answer)
    return procs, problems


def stop_holders(procs):
    for p in procs:
        p.stdin.close()
        p.wait()


def check_output(case_file, returncode, out, err):
    """Exit code, screen and standard error of one copy of the program."""
    screen = out.decode("latin-1")
    errors = err.decode("latin-1")
    problems = []
    want_code = int(read_text(case_file("exit_code")).strip()) if case_file("exit_code") else 0
    if returncode < 0:
        problems.append("the program was killed by signal %d" % -returncode)
    elif returncode != want_code:
        problems.append("exit code %d, expected %d" % (returncode, want_code))

    if case_file("screen"):
        want = lines_of(read_text(case_file("screen")))
        got = lines_of(screen)
        if not lines_match(want, got):
            problems.append("the screen differs:\n" + lines_diff("screen", want, got))
        elif want and screen.endswith("\n") != read_text(case_file("screen")).endswith("\n"):
            problems.append("the screen differs in its last line end")

    if case_file("stderr"):
        want = lines_of(read_text(case_file("stderr")))
        if not lines_match(want, lines_of(errors)):
            problems.append("standard error differs:\n" + lines_diff("stderr", want, lines_of(errors)))
    elif errors:
        problems.append("unexpected output on standard error:\n" + errors.rstrip("\n"))
    return problems


def unprivileged_user(case_dir, scratch):
    """With a case file `unprivileged`, the program runs as a user without
    rights over other users' files: as root, the scratch tree is given to
    nobody (65534) and the program runs as nobody, so the permission bits of
    the tree hold as they do for any user (root writes every folder).
    Answers the Popen arguments that start it so."""
    if not os.path.exists(os.path.join(case_dir, "unprivileged")) or os.geteuid() != 0:
        return {}
    nobody = 65534
    os.chown(scratch, nobody, nobody)
    for root, dirs, files in os.walk(scratch):
        for name in dirs + files:
            os.lchown(os.path.join(root, name), nobody, nobody)
    return {"user": nobody, "group": nobody, "extra_groups": []}


def run_once(binary, run_dir, case_dir, scratch, auto_ignored, finishers=()):
    """One run of the program in the scratch folder, checked against run_dir."""

    def case_file(name):
        path = os.path.join(run_dir, name)
        return path if os.path.exists(path) else None

    args = []
    if case_file("args"):
        args = [substitute(a, scratch, case_dir).encode("latin-1") for a in lines_of(read_text(case_file("args")))]
    env = build_environment(case_dir, scratch, run_dir if run_dir != case_dir else None)

    copies = int(read_text(case_file("copies")).strip()) if case_file("copies") else 1
    holders = []
    if case_file("hold"):
        holders, hold_problems = start_holders(case_file("hold"), scratch)
        if hold_problems:
            stop_holders(holders)
            return hold_problems
    results = []
    user = unprivileged_user(case_dir, scratch)
    try:
        # Output goes to files, so copies that wait for each other never
        # block on a full pipe.
        outs = [(tempfile.TemporaryFile(), tempfile.TemporaryFile()) for _ in range(copies)]
        procs = [
            subprocess.Popen([os.fsencode(binary)] + args, cwd=scratch, env=env, stdin=subprocess.DEVNULL,
                             stdout=out, stderr=err, **user)
            for out, err in outs
        ]
        deadline = time.monotonic() + TIMEOUT_SECONDS
        try:
            for p in procs:
                p.wait(timeout=max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            for p in procs:
                if p.poll() is None:
                    p.kill()
                    p.wait()
            return ["the program did not end within %d seconds" % TIMEOUT_SECONDS]
        for p, (out, err) in zip(procs, outs):
            out.seek(0)
            err.seek(0)
            results.append((p.returncode, out.read(), err.read()))
            out.close()
            err.close()
    finally:
        stop_holders(holders)
        for finish in finishers:
            finish()

    problems = []
    for number, (returncode, out, err) in enumerate(results):
        label = "" if copies == 1 else "copy %d: " % (number + 1)
        problems += [label + p for p in check_output(case_file, returncode, out, err)]
    screen = results[0][1].decode("latin-1")
    auto_ignored = list(auto_ignored)
    if case_file("log"):
        log_name = read_text(case_file("logfile")).strip() if case_file("logfile") else "zelnor.log"
        auto_ignored.append(log_name)
        log_path = find_nocase(scratch, log_name)
        if log_path is None:
            problems.append("no log file " + log_name + " was written")
        else:
            want = lines_of(read_text(case_file("log")))
            got = lines_of(read_text(log_path))
            if not lines_match(want, got):
                problems.append("the log differs:\n" + lines_diff("log", want, got))

    if case_file("expected"):
        patterns = list(auto_ignored)
        if case_file("ignore"):
            patterns += [p.strip() for p in lines_of(read_text(case_file("ignore"))) if p.strip() and not p.startswith("#")]
        problems += compare_tree(case_file("expected"), scratch, patterns)

    problems += apply_after(run_dir, case_dir, scratch)

    if problems:
        problems.append("(screen as written:)\n" + "\n".join(show(l) for l in lines_of(screen)))
        problems.append("(scratch folder kept: " + scratch + ")")
    return problems




def run_case(binary, case_dir, scratch):
    case_dir = os.path.abspath(case_dir)
    scratch = os.path.abspath(scratch)
    if os.path.exists(scratch):
        # A case may have left folders read-only: they are made writable
        # again, so the tree can go also for a user who is not root.
        for root, dirs, _ in os.walk(scratch):
            for d in dirs:
                path = os.path.join(root, d)
                if not os.path.islink(path):
                    os.chmod(path, os.stat(path).st_mode | stat.S_IRWXU)
        shutil.rmtree(scratch)
    os.makedirs(scratch)

    auto_ignored = []
    if os.path.exists(os.path.join(case_dir, "input")):
        copy_tree(os.path.join(case_dir, "input"), scratch)
    if os.path.exists(os.path.join(case_dir, "config")):
        shutil.copy2(os.path.join(case_dir, "config"), os.path.join(scratch, "Zelnor.cfg"))
        auto_ignored.append("Zelnor.cfg")

    problems = run_rounds(binary, case_dir, case_dir, scratch, auto_ignored)
    # Later runs in the same scratch folder: run2/, run3/, ...
    number = 2
    while not problems and os.path.isdir(os.path.join(case_dir, "run%d" % number)):
        run_dir = os.path.join(case_dir, "run%d" % number)
        problems = ["(in run %d)" % number] + run_rounds(binary, run_dir, case_dir, scratch, auto_ignored)
        if len(problems) == 1:
            problems = []
        number += 1
    return problems


def run_rounds(binary, run_dir, case_dir, scratch, auto_ignored):
    """One run folder: its input and `before` actions, then the run; again
    for every round of `repeat`, and back to back while a `deliver` helper
    delivers messages."""
    repeat_file = os.path.join(run_dir, "repeat")
    rounds = int(read_text(repeat_file).strip()) if os.path.exists(repeat_file) else 1
    deliverer = None
    if os.path.exists(os.path.join(run_dir, "deliver")):
        deliverer = Deliverer(scratch, case_dir, lines_of(read_text(os.path.join(run_dir, "deliver")))[0])
        deliverer.start()
    done = 0
    problems = []
    while not problems and (done < rounds or (deliverer is not None and deliverer.is_alive())):
        if run_dir != case_dir or done > 0:
            if os.path.exists(os.path.join(run_dir, "input")):
                copy_tree(os.path.join(run_dir, "input"), scratch)
        finishers = apply_before(run_dir, case_dir, scratch)
        problems = run_once(binary, run_dir, case_dir, scratch, auto_ignored, finishers)
        if problems and done > 0:
            problems.insert(0, "(in round %d)" % (done + 1))
        done += 1
    if deliverer is not None:
        deliverer.join()
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--case", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--holder", help="the hold_file helper, for cases with a hold file")
    options = parser.parse_args()
    global HOLDER
    HOLDER = os.path.abspath(options.holder) if options.holder else None
    binary, scratch, shared = os.path.abspath(options.binary), options.scratch, None
    if os.path.exists(os.path.join(options.case, "unprivileged")) and os.geteuid() == 0:
        # nobody must reach the binary and the scratch folder: the clone may
        # lie in a folder only its owner can enter, so both go to a folder
        # under /tmp that every user can enter, removed afterwards.
        shared = tempfile.mkdtemp(prefix="zelnor-e2e-", dir="/tmp" if os.path.isdir("/tmp") else None)
        os.chmod(shared, 0o755)
        shutil.copy2(binary, os.path.join(shared, "zelnor"))
        binary, scratch = os.path.join(shared, "zelnor"), os.path.join(shared, "scratch")
    try:
        problems = run_case(binary, options.case, scratch)
    finally:
        if shared:
            for root, dirs, _ in os.walk(shared):
                for d in dirs:
                    os.chmod(os.path.join(root, d), 0o755)
            shutil.rmtree(shared, ignore_errors=True)
    name = os.path.basename(os.path.normpath(options.case))
    if problems:
        print("FAIL " + name)
        for p in problems:
            print(p)
        return 1
    print("ok " + name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
