"""A careful serial tool's check of a port: flock(LOCK_EX | LOCK_NB) on the
device, as terminal programs for serial lines take it.

    flock_holder.py DEVICE

prints "holding" and keeps the device locked until its standard input
closes, or prints "locked" and ends with status 1 when another process
holds the lock.
"""

import fcntl
import os
import sys

fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
try:
    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
except BlockingIOError:
    print("locked", flush=True)
    sys.exit(1)
print("holding", flush=True)
sys.stdin.read()
