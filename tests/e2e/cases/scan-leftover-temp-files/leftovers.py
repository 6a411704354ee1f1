# Makes NETMAIL/ZLNRTMP.0 to .999, ten minutes old, as runs that were
# killed would leave them; and ZLNRTMP.1000, which is no temporary name.
import os
import time

old = time.time() - 600
for n in range(1001):
    path = os.path.join("NETMAIL", "ZLNRTMP.%d" % n)
    open(path, "wb").close()
    os.utime(path, (old, old))
