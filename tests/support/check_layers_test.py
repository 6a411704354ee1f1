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
print('1 passed, 0 failed')
