# Every link is still a link and what it points at got the writes.
import os
import sys

bad = []
links = ["logs/zelnor.log", "text/all.txt", "copied/in.txt", "appended/in.txt", "flags/run.flg"]
jam = sorted(os.listdir("jam"))
if len(jam) < 3:
    bad.append("jam holds: " + " ".join(jam))
links += [os.path.join("jam", name) for name in jam]
for path in links:
    if not os.path.islink(path):
        bad.append("no longer a link: " + path)
if sorted(os.listdir("realjam")) != jam:
    bad.append("realjam holds: " + " ".join(sorted(os.listdir("realjam"))))
jhr = [n for n in jam if n.lower().endswith(".jhr")]
if not jhr or open(os.path.join("realjam", jhr[0]), "rb").read().count(b"JAM\0") != 3:
    bad.append("the real JAM base does not hold both messages")
log = open("var/zelnor.log", "rb").read()
if not log.startswith(b"old log\n") or log.count(b"Logfile opened") != 2:
    bad.append("the log was not written through its link")
text = open("real/all.txt", "rb").read()
if b"One" not in text or b"Two" not in text:
    bad.append("the text area was not written through its link")
if open("real/copy.txt").read() != "in\n":
    bad.append("the copy was not written through its link")
if open("real/append.txt").read() != "old\nin\nin\n":
    bad.append("the appends were not written through their link")
if int(os.stat("real/run.flg").st_mtime) == 1000000000:
    bad.append("the flag was not touched through its link")
if os.listdir("NETMAIL"):
    bad.append("NETMAIL holds: " + " ".join(os.listdir("NETMAIL")))
print("\n".join(bad))
sys.exit(1 if bad else 0)
