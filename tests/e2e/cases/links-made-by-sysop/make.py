# The sysop's links: each points into real/ (the log into var/).
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'support'))
from fido_files import stored_message, write  # noqa: E402

write("var/zelnor.log", "old log\n")
write("real/all.txt", "")
write("real/copy.txt", "old copy\n")
write("real/append.txt", "old\n")
write("real/run.flg", "")
os.utime("real/run.flg", (1000000000, 1000000000))
write("data/in.txt", "in\n")
for link, target in (("logs/zelnor.log", "../var/zelnor.log"), ("text/all.txt", "../real/all.txt"),
                     ("copied/in.txt", "../real/copy.txt"), ("appended/in.txt", "../real/append.txt"),
                     ("flags/run.flg", "../real/run.flg")):
    os.makedirs(os.path.dirname(link), exist_ok=True)
    os.symlink(target, link)
write("NETMAIL/1.msg", stored_message((2, 240, 5), (2, 240, 100), "Joe", "Sysop", "first", "One\r"))
