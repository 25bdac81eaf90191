"""SGP4 throughput: the stand-in against the sgp4 package's compiled array path, one thread each.

Builds a few hundred element sets (near-Earth and deep-space) from the sgp4 package's verification sets,
moved to one common epoch and spread in node and mean anomaly, propagates them over the same grid of times
with both, checks that the positions agree, and prints nanoseconds per propagation and the ratio.

Usage: python3 bench/sgp4_throughput.py [path/to/sgp4_bench]   (default: build/cpp/bench/sgp4_bench)
"""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from sgp4.api import SatrecArray, Satrec, WGS72

from element_sets import element_sets

STEP_MINUTES = 10.0
COUNT = 145                # one day
REPEATS = 7
PER_SET = 12


def main():
    exe = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "cpp", "bench", "sgp4_bench")
    sets, jd, fr = element_sets(PER_SET, STEP_MINUTES, COUNT)
    sats = [Satrec.twoline2rv(l1, l2, WGS72) for l1, l2 in sets]
    deep = sum(2 * np.pi / s.no_kozai >= 225.0 for s in sats)
    array = SatrecArray(sats)
    best = float("inf")
    for _ in range(REPEATS):
        start = time.perf_counter()
        e, r, v = array.sgp4(jd, fr)
        best = min(best, time.perf_counter() - start)
    peer_ns = best * 1e9 / (len(sats) * COUNT)

    with tempfile.TemporaryDirectory() as tmp:
        lines = os.path.join(tmp, "sets.tle")
        positions = os.path.join(tmp, "positions.bin")
        with open(lines, "w") as f:
            for l1, l2 in sets:
                f.write(l1 + "\n" + l2 + "\n")
        out = subprocess.run([exe, lines, str(STEP_MINUTES), str(COUNT), str(REPEATS), positions],
                             check=True, capture_output=True, text=True).stdout.split()
        ours_ns = float(out[0])
        ours = np.fromfile(positions).reshape(len(sets), COUNT, 3)
    worst = np.abs(ours - r).max()

    print("%d element sets (%d deep-space) x %d times, one thread" % (len(sets), deep, COUNT))
    print("stand-in            %8.1f ns per propagation" % ours_ns)
    print("sgp4 SatrecArray    %8.1f ns per propagation" % peer_ns)
    print("ratio (peer / ours) %8.2f" % (peer_ns / ours_ns))
    print("largest position difference %.3g mm" % (worst * 1e6))


if __name__ == "__main__":
    main()
