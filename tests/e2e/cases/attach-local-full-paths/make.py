import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
from fixtures import FILE, LOCAL, attach_msg as msg, write  # noqa: E402

# Messages made on this system (Local) name their files with paths.
L = FILE | LOCAL
write("longfilesdirectory/REPORT.TXT", "report\n")
names = ["r%s.za" % c for c in "123456789abc"]
for n in names:
    write("longfilesdirectory/" + n, n + "\n")
msg("cp/1.msg", "REPORT.TXT", L)
msg("cp/2.msg", " ".join(names), L)
write("in/A.ZIP", "new a\n")
write("out/A.ZIP", "old a\n")
msg("ca/1.msg", "in/A.ZIP", L)
write("in/T.ZIP", "new t\n")
write("tick/T.ZIP", "old t\n")
msg("ct/1.msg", "in/T.ZIP", L)
write("in/K1.ZIP", "k1\n")
write("in/K2.ZIP", "k2\n")
os.makedirs("kept")
msg("bk/1.msg", "^in/K1.ZIP in/K2.ZIP", L)
msg("ma/1.msg", "in/GONE.ZIP", L)
write("in/TR.ZIP", "to truncate\n")
msg("dt/1.msg", "in/TR.ZIP", L, "TFS")
write("in/README.TXT", "new readme\n")
write("in/FILE.ZIP", "file\n")
write("pub/README.TXT", "old readme\n")
msg("fm/1.msg", "in/README.TXT in/FILE.ZIP", L)
os.makedirs("area")
write("in/N.ZIP", "n\n")
msg("fn/1.msg", "in/N.ZIP", L)
