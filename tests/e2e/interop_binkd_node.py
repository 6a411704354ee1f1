#!/usr/bin/env python3
"""The example node behind a real binkd, as docs/node.md sets it up.

examples/node/ is copied to a scratch folder and its binkd.cfg made to
point there, as a sysop does with sed. The hub, 2:5020/100, calls it over
loopback with the session password of binkd.cfg and sends one of the
node's sample packets packed into a zip bundle and the other as it is. The
node's binkd, run with binkd.cfg alone, takes them into inbound/ and starts
inbound.sh through its exec hook, which unpacks the bundle and runs Zelnor:
afterwards the inbound is empty, the sysop's mail is in netmail/ and the
JAM base, the point's in points/, and the outbound holds a flow file for
each hub.

binkd, unzip and flock must be installed (Debian packages binkd, unzip,
util-linux); this test installs nothing and is skipped (exit 77) without
them.
"""

import argparse
import os
import shutil
import socket
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from peers import SKIP, tool, zelnor_env  # noqa: E402

NODE_PATH = "/var/spool/ftn/node"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("--scratch", required=True)
    args = parser.parse_args()
    for name, package in (("binkd", "binkd"), ("unzip", "unzip"), ("flock", "util-linux")):
        if tool(name) is None:
            print("skipped: %s is not installed (Debian package %s)" % (name, package))
            return SKIP
    binkd = tool("binkd")
    binary = os.path.abspath(args.binary)
    d = os.path.abspath(args.scratch)
    shutil.rmtree(d, ignore_errors=True)
    node = os.path.join(d, "node")
    shutil.copytree(os.path.join(args.examples, "node"), node, ignore=shutil.ignore_patterns("*.py", ".keep"))
    config = os.path.join(node, "binkd.cfg")
    with open(config) as f:
        text = f.read()
    with open(config, "w") as f:
        f.write(text.replace(NODE_PATH, node))

    # The hub's side: its outbound sends a bundle and a packet to the node
    # and deletes them once sent.
    hub = os.path.join(d, "hub")
    for sub in ("out", "in", "tmp"):
        os.makedirs(os.path.join(hub, sub))
    samples = os.path.join(node, "inbound")
    bundle = os.path.join(hub, "0a1b2c3d.we1")
    with zipfile.ZipFile(bundle, "w") as z:
        z.write(os.path.join(samples, "0a1b2c3d.pkt"), "0a1b2c3d.pkt")
    packet = os.path.join(hub, "0a1b2c3e.pkt")
    for name in ("0a1b2c3d.pkt", "0a1b2c3e.pkt"):
        if name == "0a1b2c3e.pkt":
            shutil.copy(os.path.join(samples, name), packet)
        os.remove(os.path.join(samples, name))
    with open(os.path.join(hub, "out", "139c03e8.flo"), "w") as f:
        f.write("^%s\n^%s\n" % (bundle, packet))

    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(30)
    port = listener.getsockname()[1]
    with open(os.path.join(hub, "hub.cfg"), "w") as f:
        f.write('domain fidonet %s/out 2\naddress 2:5020/100@fidonet\nsysname "hub"\nsysop "sysop"\n'
                'location "loopback"\nnodeinfo 115200,TCP,BINKP\nconlog 0\nloglevel 6\noport %d\n'
                "inbound %s/in\ninbound-nonsecure %s/in\ntemp-inbound %s/tmp\nlog %s/hub.log\n"
                "pid-file %s/hub.pid\nnode 2:5020/1000@fidonet 127.0.0.1:%d SECRET\n"
                % (hub, port, hub, hub, hub, hub, hub, port))

    env = zelnor_env(node)
    env["ZELNOR"] = binary
    problems = []
    caller = subprocess.Popen([binkd, "-p", "-P", "2:5020/1000@fidonet", os.path.join(hub, "hub.cfg")], cwd=hub,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    answerer = None
    try:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            problems.append("the hub never called")
            conn = None
        if conn is not None:
            with conn:
                # The node's binkd with its own configuration, handed the
                # call as inetd would; it starts the exec hook after the
                # session and ends.
                answerer = subprocess.Popen([binkd, "-i", "-a", "127.0.0.1", config], cwd="/", env=env,
                                            stdin=conn, stdout=conn, stderr=subprocess.DEVNULL)
            caller.wait(timeout=120)
            answerer.wait(timeout=300)
    finally:
        listener.close()
        for p in (caller, answerer):
            if p is not None and p.poll() is None:
                p.kill()
                p.wait()

    # The hook may still run when binkd has ended: the script holds its
    # lock until Zelnor is done.
    # flock waits for the lock itself (at most 120 s), so nothing here
    # sleeps; a hook started after the wait would leave inbound files, which
    # the check below reports.
    with open(os.path.join(node, "inbound.lock"), "a") as lock:
        subprocess.run(["flock", "-w", "120", str(lock.fileno())], pass_fds=(lock.fileno(),))

    if os.path.exists(bundle) or os.path.exists(packet):
        problems.append("the hub still holds what it was to send")
    left = [n for n in os.listdir(os.path.join(node, "inbound")) if not n.startswith(".")]
    if left:
        problems.append("the node's inbound keeps %s" % left)
    # points: the point's mail, and the bounce of what the point wrote to
    # a node that does not exist.
    for folder, count in (("netmail", 1), ("points", 2)):
        found = [n for n in os.listdir(os.path.join(node, folder)) if n.lower().endswith(".msg")]
        if len(found) != count:
            problems.append("%s holds %s" % (folder, found))
    if not any(n.lower() == "netmail.jhr" for n in os.listdir(os.path.join(node, "jam"))):
        problems.append("no JAM base made")
    flows = sorted(n.lower() for n in os.listdir(os.path.join(node, "outbound")) if n.lower().endswith(".flo"))
    if flows != ["139c0064.flo", "13a60000.flo"]:
        problems.append("outbound flow files: %s" % flows)
    log = os.path.join(node, "zelnor.log")
    if not os.path.exists(log):
        problems.append("Zelnor left no log: the exec hook did not run it")
    else:
        problems += ["logged: " + l for l in open(log, "rb").read().decode("latin-1").splitlines()
                     if l.startswith("!")]
    for problem in problems:
        print(problem)
    for name in ("hub/hub.log", "node/binkd.log"):
        path = os.path.join(d, name)
        if problems and os.path.exists(path):
            print("--- %s\n%s" % (name, open(path, "rb").read().decode("latin-1")[-3000:]))
    print("%d passed, %d failed" % (0 if problems else 1, 1 if problems else 0))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
