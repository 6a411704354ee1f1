import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
from fixtures import attach_msg as msg, write  # noqa: E402

# Mail from elsewhere naming files of the inbound: bare, by the inbound's
# full path, and with a Binkley prefix, checked by CHECKPATH and moved; a
# bare name without CHECKPATH never names a file of the working directory.
import tempfile

# The path goes into a subject of 71 characters: a long TMPDIR gives way to /tmp.
SHORT_TMP = "/tmp" if len(tempfile.gettempdir()) > 24 else None

# The inbound lies in a short absolute path, so that a subject can name it
# whole; the configuration is given that path.
INBOUND = tempfile.mkdtemp(prefix="zelnor_e2e_", dir=SHORT_TMP)
write("inbound.where", INBOUND)
with open("Zelnor.cfg") as f:
    config = f.read().replace("@INBOUND@", INBOUND)
write("Zelnor.cfg", config)
write(INBOUND + "/a.zip", "a\n")
write(INBOUND + "/b.zip", "b\n")
write(INBOUND + "/d.zip", "d\n")
write("a.zip", "a in the working directory\n")
os.makedirs("out")
msg("checked/1.msg", "a.zip")
msg("checked/2.msg", os.path.join(INBOUND, "b.zip"))
msg("checked/3.msg", "^d.zip")
msg("plain/1.msg", "a.zip")
