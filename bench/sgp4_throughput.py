"""SGP4 throughput: the stand-in against the sgp4 package's compiled array path, one thread each (per core).

Builds a few hundred element sets from the sgp4 package's verification sets, moved to one common epoch and spread
in node and mean anomaly, and times near-Earth and deep-space batches apart over the same grid of times: the
stand-in one propagation a call (Sgp4PropDs50UtcPosVel), the stand-in's grid call (Sgp4PropDs50UtcPosVelGrid, its
vector form) and the peer's SatrecArray.sgp4, in one run. Prints nanoseconds per propagation, the peer's time over
the grid call's, and how far the grid call's states lie from the single calls' and its positions from the peer's.

Usage: python3 bench/sgp4_throughput.py [path/to/sgp4_bench]   (default: build/cpp/bench/sgp4_bench)
"""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from sgp4.api import SatrecArray, Satrec, WGS72

from element_sets import element_sets, is_deep_space, write_sets

STEP_MINUTES = 10.0
COUNT = 145                # one day
REPEATS = 7
PER_SET = 12


def peer_ns(sats, jd, fr):
    """Best time of SatrecArray.sgp4 in ns per propagation, and its positions."""
    array = SatrecArray(sats)
    best = float("inf")
    for _ in range(REPEATS):
        start = time.perf_counter()
        e, r, v = array.sgp4(jd, fr)
        best = min(best, time.perf_counter() - start)
    return best * 1e9 / (len(sats) * len(jd)), r


def ours(exe, sets):
    """(single ns, grid ns, largest grid - single difference in km, vector lanes, grid positions)."""
    with tempfile.TemporaryDirectory() as tmp:
        lines = os.path.join(tmp, "sets.tle")
        positions = os.path.join(tmp, "positions.bin")
        write_sets(sets, lines)
        out = subprocess.run([exe, lines, str(STEP_MINUTES), str(COUNT), str(REPEATS), positions],
                             check=True, capture_output=True, text=True).stdout.split()
        grid = np.fromfile(positions).reshape(len(sets), COUNT, 3)
    return float(out[0]), float(out[1]), float(out[3]), int(out[4]), grid


def main():
    exe = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "cpp", "bench", "sgp4_bench")
    sets, jd, fr = element_sets(PER_SET, STEP_MINUTES, COUNT)
    sats = [Satrec.twoline2rv(l1, l2, WGS72) for l1, l2 in sets]
    deep = [is_deep_space(s) for s in sats]
    load = os.getloadavg()[0]
    print("%d element sets x %d times, one thread each; load average %.1f on %d processors (a shared machine "
          "slows every column alike)" % (len(sets), COUNT, load, os.cpu_count()))
    print("%-12s %6s %14s %14s %14s %9s %9s %12s %12s" % (
        "batch", "sets", "one a call", "grid call", "SatrecArray", "peer/grid", "peer/one", "grid-one km",
        "vs peer mm"))
    for name, wanted in (("near-Earth", False), ("deep-space", True)):
        group = [i for i, d in enumerate(deep) if d == wanted]
        single_ns, grid_ns, largest, lanes, grid = ours(exe, [sets[i] for i in group])
        peer, r = peer_ns([sats[i] for i in group], jd, fr)
        worst = np.abs(grid - r).max()
        print("%-12s %6d %11.1f ns %11.1f ns %11.1f ns %9.2f %9.2f %12.3g %12.3g" % (
            name, len(group), single_ns, grid_ns, peer, peer / grid_ns, peer / single_ns, largest, worst * 1e6))
    print("vector lanes of the grid call: %s" % (lanes if lanes else "none (scalar model)"))


if __name__ == "__main__":
    main()
