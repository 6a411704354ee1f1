"""Fails unless each name exists exactly as written (case included) and no
upper-case twin of it does."""
import os
import sys

bad = []
for name in sys.argv[1:]:
    folder, base = os.path.split(name)
    entries = os.listdir(folder or ".")
    if base not in entries:
        bad.append("missing " + name + " in " + repr(sorted(entries)))
    twins = [e for e in entries if e.lower() == base.lower() and e != base]
    if twins:
        bad.append("also " + repr(twins) + " beside " + name)
print("\n".join(bad))
sys.exit(1 if bad else 0)
