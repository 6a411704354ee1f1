# Sets the write times of the configuration and the compiled files inside
# one 2-second step, a minute ago, as if the configuration were edited right
# after a compile.
#   times.py before    the configuration at 0.5 s into the step
#   times.py edit      rewrites it (with a log) at 1.5 s into the step; the
#                      compiled files at 1.0 s
import os
import sys
import time

step = (int(time.time()) - 60) // 2 * 2
if sys.argv[1] == "before":
    os.utime("Zelnor.cfg", (step + 0.5, step + 0.5))
    with open("step", "w") as f:
        f.write(str(step))
else:
    with open("step") as f:
        step = int(f.read())
    with open("Zelnor.cfg", "a") as f:
        f.write("LOGFILE edited.log\n")
    for name in ("Zelnor.CTX", "Zelnor.CTI"):
        os.utime(name, (step + 1.0, step + 1.0))
    os.utime("Zelnor.cfg", (step + 1.5, step + 1.5))
