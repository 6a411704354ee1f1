import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
from fixtures import FILE, attach_msg as msg, write  # noqa: E402

# Mail from elsewhere (no Local attribute) whose subjects aim at files of
# its choosing: every attach action and FILEMOVE must refuse them, with and
# without a CHECKPATH over the inbound before them.
import shutil
import tempfile

# The path goes into a subject of 71 characters: a long TMPDIR gives way to /tmp.
SHORT_TMP = "/tmp" if len(tempfile.gettempdir()) > 24 else None

# The sentinel lies outside the case's folders, in a short absolute path
# that fits a subject.
SENTINEL = os.path.join(tempfile.mkdtemp(prefix="zelnor_e2e_", dir=SHORT_TMP), "sentinel")
write(SENTINEL, "keep me\n")
write("sentinel.where", SENTINEL)
write("x", "parent x\n")
write("inbound/-rf", "dash\n")
os.symlink(SENTINEL, "inbound/x.zip")
os.makedirs("out")
os.makedirs("pub")
for action in ("ca", "ma", "ct", "mt", "dt", "fm"):
    for checked in ("", "c"):
        area = "areas/" + checked + action
        subjects = [(SENTINEL, "KFS"), ("../x", "KFS"), ("-rf", "TFS"), ("^" + SENTINEL, "TFS" if action == "dt" else None)]
        if action in ("ca", "ct"):
            subjects.append(("/etc/passwd", None))
        if checked:
            subjects.append(("x.zip", "KFS"))
        for n, (subject, flags) in enumerate(subjects, 1):
            msg("%s/%d.msg" % (area, n), subject, FILE, flags)
shutil.copytree("areas", "orig")
