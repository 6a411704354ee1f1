# The log's lines went into the file the link points at, after its text.
import sys

text = open("kept.txt", "rb").read()
ok = text.startswith(b"kept\n") and b"Logfile opened" in text and b"written through the link\n" in text
if not ok:
    print("kept.txt holds: %r" % text[:300])
sys.exit(0 if ok else 1)
