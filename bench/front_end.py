"""How the Linux front end's time grows with the number of arguments.

    python3 bench/front_end.py RINGSIFT [--repeats 5] [--largest 160000]

Runs RINGSIFT with N arguments that are separators only (","), for N from
10,000 doubling up to --largest, and prints the median wall time of each N
and its ratio to the N before it. The tail is then too long for the core,
so each run ends at once with fault 15, after the front end has read every
argument: the figure is the front end's. Where the time is linear in N the
ratio stays near 2; where each argument made the arguments before it be
read again it approaches 4. A benchmark, not a test: it prints numbers and
judges nothing. Nothing is opened: COM1 and COM2 name no device.
"""

import argparse
import os
import statistics
import subprocess
import time


def seconds(binary, count, repeats):
    env = dict(os.environ, RINGSIFT_COM1="/nonexistent", RINGSIFT_COM2="/nonexistent")
    argv = [binary] + [","] * count
    times = []
    for _ in range(repeats):
        started = time.monotonic()
        subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=env, check=False)
        times.append(time.monotonic() - started)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("ringsift")
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--largest", type=int, default=160000)
    options = parser.parse_args()
    print("%10s %12s %8s" % ("arguments", "median s", "ratio"))
    before = None
    count = 10000
    while count <= options.largest:
        taken = seconds(options.ringsift, count, options.repeats)
        ratio = "" if before is None else "%.2f" % (taken / before)
        print("%10d %12.3f %8s" % (count, taken, ratio), flush=True)
        before = taken
        count *= 2


if __name__ == "__main__":
    main()
