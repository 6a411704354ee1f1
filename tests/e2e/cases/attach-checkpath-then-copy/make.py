import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
from fixtures import FILE, LOCAL, attach_msg as msg, write  # noqa: E402

# Messages made on this system name their files by bare names.
write("files/REPORT.TXT", "report\n")
names = ["r%s.za" % c for c in "123456789abc"]
for n in names:
    write("files/" + n, n + "\n")
msg("netmail/1.msg", "REPORT.TXT", FILE | LOCAL)
msg("netmail/2.msg", " ".join(names), FILE | LOCAL)
os.makedirs("outfiles")
