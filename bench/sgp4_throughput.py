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
import sgp4
from sgp4.api import SatrecArray, Satrec, WGS72

EPOCH = "24100.50000000"  # 2024 day 100.5, UTC
STEP_MINUTES = 10.0
COUNT = 145                # one day
REPEATS = 7
PER_SET = 12


def checksum(line):
    return str(sum(int(c) if c.isdigit() else c == "-" for c in line[:68]) % 10)


def element_sets():
    path = os.path.join(os.path.dirname(sgp4.__file__), "SGP4-VER.TLE")
    sets, first = [], None
    for line in open(path):
        if line.startswith("1 "):
            first = line[:68]
        elif line.startswith("2 ") and first:
            for k in range(PER_SET):
                l1 = first[:18] + EPOCH + first[32:]
                node = (float(line[17:25]) + 29.0 * k) % 360.0
                anomaly = (float(line[43:51]) + 47.0 * k) % 360.0
                l2 = line[:17] + "%8.4f" % node + line[25:43] + "%8.4f" % anomaly + line[51:68]
                sets.append((l1 + checksum(l1), l2 + checksum(l2)))
            first = None
    # The grid as Julian dates split in day and fraction, and the sets that propagate over all of it.
    first = Satrec.twoline2rv(*sets[0], WGS72)
    jd = np.full(COUNT, first.jdsatepoch)
    fr = first.jdsatepochF + np.arange(COUNT) * STEP_MINUTES / 1440.0
    kept = []
    for l1, l2 in sets:
        e, _, _ = Satrec.twoline2rv(l1, l2, WGS72).sgp4_array(jd, fr)
        if not e.any():
            kept.append((l1, l2))
    return kept, jd, fr


def main():
    exe = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "cpp", "bench", "sgp4_bench")
    sets, jd, fr = element_sets()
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
