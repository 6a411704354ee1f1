"""What the walkers of the message-base cases share: finding a file in any
case and reading a Pascal string field."""
import os
import sys


def find_nocase(path):
    """The path below the current folder whose parts match `path` in any
    case; ends the script when a part is missing or found twice."""
    here = "."
    for part in path.split("/"):
        names = [n for n in os.listdir(here) if n.lower() == part.lower()]
        if len(names) != 1:
            sys.exit("no single %s in %s" % (part, here))
        here = os.path.join(here, names[0])
    return here


def pascal(data, at, field):
    """The Pascal string of a field of `field` bytes at `at`: a length byte
    and at most field - 1 characters."""
    return data[at + 1 : at + 1 + min(data[at], field - 1)].decode("latin-1")
