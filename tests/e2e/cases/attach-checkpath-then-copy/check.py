import os
import sys

# Every attached file was copied, those of the split-off parts too.
wanted = {"REPORT.TXT"} | {"r%s.za" % c for c in "123456789abc"}
copied = set(os.listdir("outfiles"))
if copied != wanted:
    print("copied:", sorted(copied), "missing:", sorted(wanted - copied), "extra:", sorted(copied - wanted))
    sys.exit(1)
for name in wanted:
    if open(os.path.join("outfiles", name)).read() != open(os.path.join("files", name)).read():
        print(name, "differs")
        sys.exit(1)
