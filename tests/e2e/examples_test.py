#!/usr/bin/env python3
"""Runs the shipped examples as a sysop would and checks what they leave.

examples/ (the small one) and examples/node/ (a whole node) are each copied
to a scratch folder and run there with the real binary. Both must end with
exit code 0 and log no `!` line. Of the node the outbound is checked: one
flow file per hub (2:5020/100 and 2:5030/0), each naming a zip bundle in the
pack directory that holds one packet for that node; the sysop's mail is in
NETMAIL and the JAM base, the points' in POINTS (also the bounce of what
our point 2:5020/1000.1 wrote to a node that does not exist), the inbound is
empty.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import zipfile


def run(binary, source, scratch, args):
    shutil.rmtree(scratch, ignore_errors=True)
    shutil.copytree(source, scratch, ignore=shutil.ignore_patterns('node', '*.py', '.keep'))
    env = {'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'TZ': 'UTC', 'LANG': 'C', 'Zelnor': scratch}
    for name in ('ASAN_OPTIONS', 'UBSAN_OPTIONS'):
        if name in os.environ:
            env[name] = os.environ[name]
    done = subprocess.run([binary] + args, cwd=scratch, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    log_path = next((os.path.join(scratch, n) for n in os.listdir(scratch) if n.lower() == 'zelnor.log'), None)
    log = open(log_path, 'rb').read().decode('latin-1') if log_path else ''
    problems = []
    if done.returncode != 0:
        problems.append(f'exit code {done.returncode}')
    if done.stderr:
        problems.append('standard error: ' + done.stderr.decode('latin-1'))
    problems += ['logged: ' + line for line in log.splitlines() if line.startswith('!')]
    if not log:
        problems.append('no log written')
    return problems


def find(folder, name):
    for entry in os.listdir(folder):
        if entry.lower() == name.lower():
            return os.path.join(folder, entry)
    return None


def check_node(scratch):
    problems = []
    for node, (net, number) in {'139c0064.flo': (5020, 100), '13a60000.flo': (5030, 0)}.items():
        flow = find(os.path.join(scratch, 'outbound'), node)
        if not flow:
            problems.append(f'no flow file {node}')
            continue
        lines = [l for l in open(flow, 'rb').read().decode('latin-1').splitlines() if l.strip()]
        if len(lines) != 1 or not lines[0].startswith('#' + scratch + '/pack/'):
            problems.append(f'{node}: unexpected lines {lines}')
            continue
        bundle = lines[0][1:]
        if not os.path.isfile(bundle) or not zipfile.is_zipfile(bundle):
            problems.append(f'{node}: {bundle} is no zip bundle')
            continue
        with zipfile.ZipFile(bundle) as z:
            packets = [z.read(n) for n in z.namelist() if n.lower().endswith('.pkt')]
        if len(packets) != 1:
            problems.append(f'{node}: {len(packets)} packets in the bundle')
            continue
        if b'Sergei Volkov' in packets[0]:
            problems.append(f'{node}: the bounce for our point went to this node')
        dest_node, dest_net = struct.unpack_from('<H', packets[0], 2)[0], struct.unpack_from('<H', packets[0], 22)[0]
        if (dest_net, dest_node) != (net, number):
            problems.append(f'{node}: the packet is for {dest_net}/{dest_node}')
    # The point's message to a node that does not exist comes back to the
    # point: the bounce waits in POINTS, and no bundle carries it away.
    bounce = [n for n in os.listdir(os.path.join(scratch, 'points'))
              if open(os.path.join(scratch, 'points', n), 'rb').read()[36:50] == b'Sergei Volkov\0']
    if len(bounce) != 1:
        problems.append('no bounce for the point 2:5020/1000.1 in POINTS')
    else:
        text = open(os.path.join(scratch, 'points', bounce[0]), 'rb').read()
        if b'\x01TOPT 1\r' not in text or b'\x01INTL 2:5020/1000 2:5020/1000' not in text:
            problems.append('the bounce in POINTS is not addressed to 2:5020/1000.1')
    for folder, count in (('netmail', 1), ('points', 2), ('inbound', 0)):
        found = [n for n in os.listdir(os.path.join(scratch, folder)) if n.lower().endswith(('.msg', '.pkt'))]
        if len(found) != count:
            problems.append(f'{folder} holds {found}')
    if not find(os.path.join(scratch, 'jam'), 'netmail.jhr'):
        problems.append('no JAM base made')
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--binary', required=True)
    parser.add_argument('--examples', required=True)
    parser.add_argument('--scratch', required=True)
    options = parser.parse_args()
    options.binary = os.path.abspath(options.binary)
    options.scratch = os.path.abspath(options.scratch)
    if not shutil.which('zip'):
        print('zip is not installed: the node example cannot pack its bundles')
        return 77
    small = os.path.join(options.scratch, 'small')
    args = [l for l in open(os.path.join(options.examples, 'args')).read().splitlines() if l]
    node = os.path.join(options.scratch, 'node')
    results = {
        'examples/': run(options.binary, options.examples, small, args),
        'examples/node/': run(options.binary, os.path.join(options.examples, 'node'), node, []),
    }
    results['examples/node/'] += check_node(node)
    for name, problems in results.items():
        for problem in problems:
            print(f'{name}: {problem}')
    failed = sum(1 for problems in results.values() if problems)
    print(f'{len(results) - failed} passed, {failed} failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
