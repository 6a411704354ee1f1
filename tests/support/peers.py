"""The real FidoNet peers of the interop tests (binkd, crashmail and the
packers): finding their programs (script/test installs them; a test never
does), a loopback session between
two binkd, crashmail's settings and toss, and the parts of a *.MSG file a
toss must keep."""

import contextlib
import os
import shutil
import socket
import subprocess
import tempfile

SKIP = 77  # the exit code CTest counts as skipped


def tool(name):
    """The program's path: on PATH, else in /usr/sbin (binkd); None when
    missing."""
    return shutil.which(name) or ("/usr/sbin/" + name if os.path.exists("/usr/sbin/" + name) else None)


def need_tools(packages):
    """Skips the test (exit SKIP), saying why, when one of the programs
    ({program: Debian package}) is missing."""
    for t, p in packages.items():
        if tool(t) is None:
            print("skipped: %s is not installed (Debian package %s)" % (t, p))
            raise SystemExit(SKIP)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def zelnor_env(folder):
    """A plain environment for a run of the program in `folder`."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": "UTC", "LANG": "C", "Zelnor": folder}
    for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if k in os.environ:
            env[k] = os.environ[k]
    return env


def binkd_session(d, outbound, receiver_addresses):
    """One binkd session over loopback: 2:280/1 sends its Binkley outbound
    (`outbound`, the main zone's folder) to a second binkd that presents
    `receiver_addresses` (the first one is polled) and receives into d/rin.
    False when the sender never called."""
    binkd = tool("binkd")
    # The test listens itself and hands the connection to a receiving binkd
    # on its standard input and output: the port is ready before the sender
    # starts, and nothing waits for a listener to come up.
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(20)
    port = listener.getsockname()[1]
    common = 'sysname "zelnor test"\nlocation "loopback"\nsysop "sysop"\nnodeinfo 115200,TCP,BINKP\n' \
             "loglevel 6\nconlog 0\n"
    with open(os.path.join(d, "snd.cfg"), "w") as f:
        f.write("domain fidonet %s 2\naddress 2:280/1@fidonet\n%soport %d\ninbound %s/in\n"
                "inbound-nonsecure %s/in\ntemp-inbound %s/tmp\nlog %s/snd.log\npid-file %s/snd.pid\n"
                "node %s@fidonet 127.0.0.1:%d -\n"
                % (outbound, common, port, d, d, d, d, d, receiver_addresses[0], port))
    with open(os.path.join(d, "rcv.cfg"), "w") as f:
        f.write("domain fidonet %s/rout 2\naddress %s\n%s"
                "iport %d\ninbound %s/rin\ninbound-nonsecure %s/rin\ntemp-inbound %s/rtmp\nlog %s/rcv.log\n"
                "pid-file %s/rcv.pid\nnode 2:280/1@fidonet -\n"
                % (d, " ".join(a + "@fidonet" for a in receiver_addresses), common, port, d, d, d, d, d))
    sender = subprocess.Popen([binkd, "-p", "-P", receiver_addresses[0] + "@fidonet", os.path.join(d, "snd.cfg")],
                              cwd=d, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    receiver = None
    try:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            return False
        with conn:
            receiver = subprocess.Popen([binkd, "-i", "-a", "127.0.0.1", os.path.join(d, "rcv.cfg")], cwd=d,
                                        stdin=conn, stdout=conn, stderr=subprocess.DEVNULL)
        sender.wait(timeout=120)
        receiver.wait(timeout=120)
    finally:
        listener.close()
        for p in (sender, receiver):
            if p is not None and p.poll() is None:
                p.kill()
                p.wait()
    return True


@contextlib.contextmanager
def crashmail_folder():
    """A short scratch folder for crashmail, which cuts the paths of its
    settings at 79 characters: made with mkdtemp under the system's
    temporary directory (/tmp when that path is long itself), removed
    afterwards, so the tests pass from a clone at any path."""
    base = tempfile.gettempdir()
    if len(base) > 24:
        base = "/tmp"
    folder = tempfile.mkdtemp(prefix="zcm", dir=base)
    try:
        yield folder
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def copy_files(source, target):
    """Copies the plain files of folder `source` into `target` (made when
    missing)."""
    os.makedirs(target, exist_ok=True)
    for name in os.listdir(source):
        if os.path.isfile(os.path.join(source, name)):
            shutil.copy2(os.path.join(source, name), os.path.join(target, name))


def crashmail_prefs(path, work, inbound, outbound, netmail, bad, akas, extra="", tmp=None):
    """crashmail's settings: netmail for the first AKA into the *.MSG
    folder `netmail`, anything else into `bad`; log and statistics in
    `work`, temporary files in `tmp` (work/tmp). `extra` holds further
    lines."""
    main = "%d:%d/%d.%d" % akas[0]
    tmp = tmp or os.path.join(work, "tmp")
    with open(path, "w") as f:
        f.write('SYSOP "Sysop"\n'
                f'LOGFILE "{work}/crashmail.log"\nLOGLEVEL 1\nDEFAULTZONE 2\n'
                f'INBOUND "{inbound}"\nOUTBOUND "{outbound}"\nTEMPDIR "{tmp}"\n'
                f'CREATEPKTDIR "{tmp}"\nPACKETDIR "{outbound}"\n'
                f'STATSFILE "{work}/crashmail.stats"\n' + extra)
        for aka in akas:
            f.write('AKA %d:%d/%d.%d\nDOMAIN "FidoNet"\n' % aka)
        f.write(f'NETMAIL "NETMAIL" {main} MSG "{netmail}"\nAREA "BAD" {main} MSG "{bad}"\n')


def msg_kept_parts(path):
    """The parts of a *.MSG file a toss keeps: from and to names, subject
    and the non-empty body lines, without the Via and PATH lines each
    tosser adds for itself."""
    data = read(path)
    head, body = data[:190], data[190:]
    from_name, to_name, subject = (f.split(b"\0")[0] for f in (head[0:36], head[36:72], head[72:144]))
    body = body.split(b"\0")[0]
    lines = [l for l in body.replace(b"\n", b"").split(b"\r") if l]
    kept = [l for l in lines if not l.startswith(b"\x01Via") and not l.startswith(b"\x01PATH")]
    return (from_name, to_name, subject, kept)


def tossed_intact(crashmail, work, inbound, originals):
    """crashmail tosses the packets of `inbound` as 2:240/100, in a short
    folder of its own (crashmail_folder) whose log and settings end up in
    `work`; every (name, kept parts) of `originals` must be among what it
    tossed. Prints the outcome line; the exit code."""
    with crashmail_folder() as c:
        for sub in ("tossed", "bad", "outbound", "tmp"):
            os.makedirs(os.path.join(c, sub))
        copy_files(inbound, os.path.join(c, "in"))
        prefs = os.path.join(c, "crashmail.prefs")
        crashmail_prefs(prefs, c, os.path.join(c, "in"), os.path.join(c, "outbound"), os.path.join(c, "tossed"),
                        os.path.join(c, "bad"), [(2, 240, 100, 0)])
        subprocess.run([crashmail, "SETTINGS", prefs, "TOSSDIR", os.path.join(c, "in"), "NOSECURITY"],
                       capture_output=True, timeout=60)
        for name in ("crashmail.prefs", "crashmail.log"):
            if os.path.exists(os.path.join(c, name)):
                shutil.copy(os.path.join(c, name), os.path.join(work, name))
        folder = os.path.join(c, "tossed")
        tossed = [msg_kept_parts(os.path.join(folder, f)) for f in sorted(os.listdir(folder))
                  if f.lower().endswith(".msg")]
    failed = 0
    for name, want in originals:
        if want not in tossed:
            failed += 1
            print("not tossed intact:", name, want)
            print("tossed:", tossed)
    print("%d passed, %d failed" % (len(originals) - failed, failed))
    return 1 if failed else 0
