import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'support'))
from fixtures import msg  # noqa: E402

msg("NETMAIL/1.msg", "Anna Berg", "0", "report")
msg("NETMAIL/2.msg", "Bert Meyer", "0", "")
msg("NETMAIL/3.msg", "Eve", "0", "../escaped")
os.makedirs("OUT")
