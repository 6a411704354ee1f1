# Plants the links in spool/ and writes the two messages. The links'
# targets lie in a folder outside the case's, which the check finds by
# outside.where.
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'support'))
from fido_files import stored_message, write  # noqa: E402

outside = tempfile.mkdtemp(prefix="zelnor_e2e_")
with open("outside.where", "w") as f:
    f.write(outside)
for name in ("secret", "keep.txt"):
    path = os.path.join(outside, name)
    write(path, "outside\n")
    os.chmod(path, 0o600)
    os.utime(path, (1000000000, 1000000000))
os.makedirs("spool")
os.makedirs("moved")
for name in ("planted", "ghost", "zelnor.log"):
    write("data/" + name, "in\n")
os.symlink(os.path.join(outside, "secret"), "spool/planted")
os.symlink(os.path.join(outside, "secret"), "spool/planted.tpl")
os.symlink(outside, "spool/Dir")
os.symlink(os.path.join(outside, "new.txt"), "spool/ghost")
write("NETMAIL/1.msg", stored_message((2, 240, 5), (2, 240, 100), "ghost", "Dir", "planted", "Hello\r"))
write("OWN/1.msg", stored_message((2, 240, 5), (2, 240, 100), "zelnor.LOG", "Zelnor", "ZELNOR.CTX", "Hi\r"))
