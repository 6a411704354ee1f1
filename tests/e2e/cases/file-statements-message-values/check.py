import os
import sys

bad = [p for p in ("spool/a", "spool/-rf", "keep", "b") if not os.path.exists(p)]
if os.listdir("pub"):
    bad.append("pub not empty")
print("\n".join(bad))
sys.exit(1 if bad else 0)
