import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
from fixtures import attach_msg as msg, write  # noqa: E402

# Subjects that would make the file statements leave their directory or
# add words.
write("spool/a", "a\n")
write("spool/-rf", "dash\n")
write("keep", "keep\n")
write("b", "b\n")
os.makedirs("pub")
for n, subject in enumerate(("../keep", "-rf", "a b", "/etc/passwd"), 1):
    msg("netmail/%d.msg" % n, subject, 0)
