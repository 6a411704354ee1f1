#!/usr/bin/env python3
"""Runs the shipped examples as a sysop would and checks what they leave.

examples/ (the small one) and examples/node/ (a whole node) are each copied
to a scratch folder and run there with the real binary. Both must end with
exit code 0 and log no `!` line. The node runs through its inbound script,
as binkd's exec hook would start it, with one of its sample packets packed
into a zip bundle and binkd's empty poll file for the hub in the outbound.
Of the node the outbound is checked: one flow file per hub (2:5020/100 and
2:5030/0), each naming a zip bundle in the pack directory that holds one
packet for that node, and the poll file still there; the sysop's mail is
in NETMAIL and the JAM base, the points' in POINTS (also the bounce of what
our point 2:5020/1000.1 wrote to a node that does not exist), the inbound
is empty.
The node runs a second time on its packets without their INTL kludges
(netmail within the zone): the same mail goes the same ways, and only the
messages to nodes its nodelist does not list are bounced.

Then the node again, three runs at one and the same second, each tossing
one new message routed through the hub: packet names come from the clock,
so the runs' packets would share a name; every message must still be in
the hub's bundle (none replaced by a later packet of the same name).
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import zipfile


def bundle_inbound(scratch):
    """Packs the sample packet 0a1b2c3d.pkt into a zip bundle, as the hub
    would send it, and leaves binkd's poll file for the hub."""
    inbound = os.path.join(scratch, 'inbound')
    packet = os.path.join(inbound, '0a1b2c3d.pkt')
    with zipfile.ZipFile(os.path.join(inbound, '0a1b2c3d.WE1'), 'w') as z:
        z.write(packet, '0A1B2C3D.PKT')
    os.remove(packet)
    open(os.path.join(scratch, 'outbound', '139c0064.ilo'), 'w').close()


def run(binary, source, scratch, args, script=None, prepare=None, fresh=True, clock=None):
    if fresh:
        shutil.rmtree(scratch, ignore_errors=True)
        shutil.copytree(source, scratch, ignore=shutil.ignore_patterns('node', '*.py', '.keep'))
    if prepare:
        prepare(scratch)
    env = {'PATH': os.environ.get('PATH', '/usr/bin:/bin'), 'TZ': 'UTC', 'LANG': 'C', 'Zelnor': scratch}
    if clock:
        env['ZELNOR_TEST_CLOCK'] = clock
    for name in ('ASAN_OPTIONS', 'UBSAN_OPTIONS'):
        if name in os.environ:
            env[name] = os.environ[name]
    command = [binary] + args
    if script:
        bundle_inbound(scratch)
        # As binkd starts it: from elsewhere, the program named by ZELNOR.
        env['ZELNOR'] = binary
        command = [os.path.join(scratch, script)]
    done = subprocess.run(command, cwd='/', env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE) if script \
        else subprocess.run(command, cwd=scratch, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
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


# Who the mail in each hub's packet is for: Olga's through the hub; Pavel's
# reply from Olga, and the bounce of his message to the unlisted node,
# through his host.
ROUTED = {'139c0064.flo': [b'Olga Ivanova'], '13a60000.flo': [b'Pavel Smirnov', b'Pavel Smirnov']}


def recipients(packet):
    names, pos = [], 58
    while pos + 34 <= len(packet) and struct.unpack_from('<H', packet, pos)[0] == 2:
        pos += 34
        fields = packet[pos:].split(b'\0', 4)
        names.append(fields[0])
        pos += sum(len(f) + 1 for f in fields[:4])
    return names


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
        if sorted(recipients(packets[0])) != ROUTED[node]:
            problems.append(f'{node}: the packet holds mail to {sorted(recipients(packets[0]))}')
    # The point's message to a node that does not exist comes back to the
    # point: the bounce waits in POINTS, and no bundle carries it away.
    bounce = [n for n in os.listdir(os.path.join(scratch, 'points'))
              if open(os.path.join(scratch, 'points', n), 'rb').read()[36:50] == b'Sergei Volkov\0']
    if len(bounce) != 1:
        problems.append('no bounce for the point 2:5020/1000.1 in POINTS')
    else:
        text = open(os.path.join(scratch, 'points', bounce[0]), 'rb').read()
        # Its INTL, where the mail it answers had one, names our node on
        # both sides; without one the zone is the folder's.
        intl_ok = b'\x01INTL 2:5020/1000 2:5020/1000' in text or b'\x01INTL' not in text
        if b'\x01TOPT 1\r' not in text or not intl_ok:
            problems.append('the bounce in POINTS is not addressed to 2:5020/1000.1')
    for folder, count in (('netmail', 1), ('points', 2), ('inbound', 0)):
        found = [n for n in os.listdir(os.path.join(scratch, folder)) if n.lower().endswith(('.msg', '.pkt'))]
        if len(found) != count:
            problems.append(f'{folder} holds {found}')
    left = [n for n in os.listdir(os.path.join(scratch, 'inbound')) if not n.startswith('.')]
    if left:
        problems.append(f'inbound keeps {left}')
    if not os.path.isfile(os.path.join(scratch, 'outbound', '139c0064.ilo')):
        problems.append("binkd's poll file for the hub is gone")
    if not find(os.path.join(scratch, 'jam'), 'netmail.jhr'):
        problems.append('no JAM base made')
    return problems


def drop_intl(scratch):
    """Takes the INTL kludges out of the inbound packets: netmail within the
    zone often comes without them."""
    inbound = os.path.join(scratch, 'inbound')
    for name in os.listdir(inbound):
        path = os.path.join(inbound, name)
        data = open(path, 'rb').read()
        open(path, 'wb').write(re.sub(rb'\x01INTL [^\r\0]*\r', b'', data))


def bounces(scratch):
    log_path = find(scratch, 'zelnor.log')
    log = open(log_path, 'rb').read().decode('latin-1') if log_path else ''
    return sum(1 for line in log.splitlines() if 'Bounce' in line)


def hub_bundle_texts(scratch):
    """The message bytes of every packet in the bundles the hub's flow file names."""
    flow = find(os.path.join(scratch, 'outbound'), '139c0064.flo')
    texts = b''
    if not flow:
        return texts
    for line in open(flow, 'rb').read().decode('latin-1').splitlines():
        path = line.strip().lstrip('#^')
        if path and os.path.isfile(path) and zipfile.is_zipfile(path):
            with zipfile.ZipFile(path) as z:
                texts += b''.join(z.read(n) for n in z.namelist())
    return texts


def check_same_second(binary, examples, scratch):
    """Three runs in one second, each with one new message for the hub."""
    problems = []
    source = os.path.join(examples, 'node')
    friend, peter, us = (2, 5020, 2000, 0), (2, 5030, 1, 0), (2, 5020, 1000, 0)
    markers = [b'same-second-%d' % k for k in (1, 2, 3)]
    for k, marker in enumerate(markers):
        if k == 0:
            shutil.rmtree(scratch, ignore_errors=True)
            shutil.copytree(source, scratch, ignore=shutil.ignore_patterns('*.py', '.keep'))
        head = header_bytes(peter, us)
        body = message_bytes(peter, friend, b'Pavel Smirnov', b'Olga Ivanova', b'Run %d' % (k + 1),
                             marker + b'\r', 0x3000 + k)
        with open(os.path.join(scratch, 'inbound', 'feed%04d.pkt' % k), 'wb') as f:
            f.write(head + body + b'\0\0')
        problems += ['run %d: %s' % (k + 1, p)
                     for p in run(binary, source, scratch, [], fresh=False, clock='20261218100000')]
    texts = hub_bundle_texts(scratch)
    for marker in markers:
        if marker not in texts:
            problems.append('%s is not in the hub\'s bundle' % marker.decode())
    return problems


def header_bytes(orig, dest):
    oz, onet, onode, opoint = orig
    dz, dnet, dnode, dpoint = dest
    return (struct.pack('<12H', onode, dnode, 2026, 11, 18, 9, 15, 0, 0, 2, onet, dnet) + bytes([0xFE, 0]) +
            b'\0' * 8 + struct.pack('<3H', oz, dz, 0) + bytes([0, 1, 0, 0]) +
            struct.pack('<5H', 1, oz, dz, opoint, dpoint) + b'\0' * 4)


def message_bytes(orig, dest, sender, to, subject, body, msgid):
    kludges = b'\x01INTL %d:%d/%d %d:%d/%d\r' % (dest[0], dest[1], dest[2], orig[0], orig[1], orig[2])
    kludges += b'\x01MSGID: %d:%d/%d %08x\r' % (orig[0], orig[1], orig[2], msgid)
    head = struct.pack('<7H', 2, orig[2], dest[2], orig[1], dest[1], 0x0001, 0)
    return head + b'\0'.join((b'18 Dec 26  09:15:00', to, sender, subject, kludges + body)) + b'\0'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--binary', required=True)
    parser.add_argument('--examples', required=True)
    parser.add_argument('--scratch', required=True)
    options = parser.parse_args()
    options.binary = os.path.abspath(options.binary)
    options.scratch = os.path.abspath(options.scratch)
    for tool in ('zip', 'unzip', 'flock'):
        if not shutil.which(tool):
            print(f'{tool} is not installed: the node example cannot pack or unpack its bundles')
            return 77
    small = os.path.join(options.scratch, 'small')
    args = [l for l in open(os.path.join(options.examples, 'args')).read().splitlines() if l]
    node = os.path.join(options.scratch, 'node')
    results = {
        'examples/': run(options.binary, options.examples, small, args),
        'examples/node/': run(options.binary, os.path.join(options.examples, 'node'), node, [], 'inbound.sh'),
    }
    results['examples/node/'] += check_node(node)
    # The same mail without INTL kludges goes the same ways: only the
    # messages to nodes the nodelist does not know are bounced.
    plain = os.path.join(options.scratch, 'node-without-intl')
    results['examples/node/ without INTL'] = run(options.binary, os.path.join(options.examples, 'node'), plain,
                                                 [], 'inbound.sh', prepare=drop_intl)
    results['examples/node/ without INTL'] += check_node(plain)
    for name, folder in (('examples/node/', node), ('examples/node/ without INTL', plain)):
        if bounces(folder) != 2:
            results[name].append(f'{bounces(folder)} bounce lines in the log, not 2')
    results['examples/node/ three runs in one second'] = check_same_second(
        options.binary, options.examples, os.path.join(options.scratch, 'same-second'))
    for name, problems in results.items():
        for problem in problems:
            print(f'{name}: {problem}')
    failed = sum(1 for problems in results.values() if problems)
    print(f'{len(results) - failed} passed, {failed} failed')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
