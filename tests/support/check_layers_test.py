#!/usr/bin/env python3
"""The layer check passes on the tree and fails on a planted bad include."""
import os
import shutil
import subprocess
import sys
import tempfile

root = sys.argv[1]
check = os.path.join(root, 'script', 'check_layers.py')

ok = subprocess.run([sys.executable, check, root], capture_output=True, text=True)
if ok.returncode != 0:
    print(ok.stdout, ok.stderr)
    sys.exit('the tree breaks its layers')

with tempfile.TemporaryDirectory() as tmp:
    os.makedirs(os.path.join(tmp, 'script'))
    shutil.copy(os.path.join(root, 'script', 'layers.txt'), os.path.join(tmp, 'script'))
    os.makedirs(os.path.join(tmp, 'base'))
    os.makedirs(os.path.join(tmp, 'core'))
    with open(os.path.join(tmp, 'core', 'statement.h'), 'w') as f:
        f.write('#pragma once\n')
    # A test may use anything; the code beside it may not.
    with open(os.path.join(tmp, 'base', 'strings_test.cc'), 'w') as f:
        f.write('#include "core/statement.h"\n')
    with open(os.path.join(tmp, 'base', 'strings.cc'), 'w') as f:
        f.write('#include "base/strings.h"\n#include "platform/file_io.h"\n#include "core/statement.h"\n')
    bad = subprocess.run([sys.executable, check, tmp], capture_output=True, text=True)
    print(bad.stdout, end='')
    if bad.returncode == 0:
        sys.exit('a planted bad include was not found')
    if 'base/strings.cc: includes core/' not in bad.stdout or 'strings_test' in bad.stdout:
        sys.exit('the report does not name the bad include alone')


def planted(files, expect):
    """Runs the check over a tree of the given files under the project's
    layers; fails unless it fails and reports `expect`."""
    with tempfile.TemporaryDirectory() as tmp:
        os.makedirs(os.path.join(tmp, 'script'))
        shutil.copy(os.path.join(root, 'script', 'layers.txt'), os.path.join(tmp, 'script'))
        for name, text in files.items():
            os.makedirs(os.path.join(tmp, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(tmp, name), 'w') as f:
                f.write(text)
        run = subprocess.run([sys.executable, check, tmp], capture_output=True, text=True)
        if run.returncode == 0 or expect not in run.stdout:
            print(run.stdout, run.stderr)
            sys.exit(f'not found: {expect}')


# The floors: data below engine, templates below data, msgbase on the
# message areas alone, and the three top folders side by side.
for user, used in [('data', 'engine'), ('templates', 'data'), ('msgbase', 'templates'),
                   ('outbound', 'actions'), ('actions', 'engine'), ('engine', 'outbound'), ('messages', 'config')]:
    planted({f'{user}/x.cc': f'#include "{used}/y.h"\n', f'{used}/y.h': '#pragma once\n'},
            f'{user}/x.cc: includes {used}/')
planted({'rooms/x.cc': '\n'}, 'rooms/: holds code but is not in script/layers.txt')
planted({'msgbase/CMakeLists.txt': 'zelnor_module(msgbase DEPS zelnor_data)\n',
         'data/CMakeLists.txt': 'zelnor_module(data DEPS zelnor_templates)\n'},
        'msgbase/CMakeLists.txt: DEPS reach data templates')
planted({'engine/CMakeLists.txt': 'zelnor_module(engine DEPS zelnor_messages)\n',
         'engine/x.cc': '#include "data/y.h"\n', 'data/y.h': '#pragma once\n'},
        'engine/CMakeLists.txt: DEPS miss data')
print('1 passed, 0 failed')
