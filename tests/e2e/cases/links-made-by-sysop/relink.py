# The JAM base made in run 1 moves to realjam/; jam/ keeps a link for each
# of its files. A second message waits.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'support'))
from fido_files import stored_message, write  # noqa: E402

os.makedirs("realjam")
for name in sorted(os.listdir("jam")):
    os.rename(os.path.join("jam", name), os.path.join("realjam", name))
    os.symlink(os.path.join("..", "realjam", name), os.path.join("jam", name))
write("NETMAIL/2.msg", stored_message((2, 240, 5), (2, 240, 100), "Ann", "Sysop", "second", "Two\r"))
