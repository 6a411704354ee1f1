# Fills NETMAIL with 40 fresh copies of the case's message.
import os
import shutil
import sys

case = os.path.dirname(os.path.abspath(sys.argv[0]))
for name in os.listdir("NETMAIL"):
    os.remove(os.path.join("NETMAIL", name))
for n in range(1, 41):
    shutil.copy(os.path.join(case, "message.msg"), os.path.join("NETMAIL", "%d.msg" % n))
