import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'support'))
from fido_files import stored_message, write  # noqa: E402

os.makedirs("logs")
write("HOME/Fido/NetMail/1.msg", stored_message((2, 240, 5), (2, 240, 100), "Joe", "Sysop", "hi", "Hello\r"))
os.mkfifo("HOME/Fido/NetMail/3.msg")
