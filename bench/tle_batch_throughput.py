"""TLE.propagate_batch for 1,000 element sets x 1,440 epochs against the sgp4 package's SatrecArray.sgp4
producing the same states, one thread each. Reports the core loop alone (tle_batch_bench, the C++ loop
behind the call) and the whole Python call, which also builds a CartesianState object per state where the
peer fills a numpy array.

Usage: python3 bench/tle_batch_throughput.py [path/to/tle_batch_bench]   (default: build/cpp/bench/tle_batch_bench)
"""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from sgp4.api import SatrecArray, Satrec, WGS72

from element_sets import element_sets

from orvantis.elements import TLE
from orvantis.time import TimeSpan

SETS = 1000
STEP_MINUTES = 1.0
COUNT = 1440
REPEATS = 3


def main():
    exe = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "cpp", "bench", "tle_batch_bench")
    sets, jd, fr = element_sets(40, STEP_MINUTES, COUNT, limit=SETS)
    states = len(sets) * COUNT

    array = SatrecArray([Satrec.twoline2rv(l1, l2, WGS72) for l1, l2 in sets])
    peer = float("inf")
    for _ in range(REPEATS):
        start = time.perf_counter()
        e, r, v = array.sgp4(jd, fr)
        peer = min(peer, time.perf_counter() - start)

    tles = [TLE.from_lines(l1, l2) for l1, l2 in sets]
    epochs = [tles[0].epoch + TimeSpan.from_minutes(j * STEP_MINUTES) for j in range(COUNT)]
    whole = float("inf")
    for _ in range(REPEATS):
        start = time.perf_counter()
        rows = TLE.propagate_batch(tles, epochs)
        whole = min(whole, time.perf_counter() - start)
    ours = np.array([[(s.position.x, s.position.y, s.position.z) for s in row] for row in rows])
    worst = np.abs(ours - r).max()

    with tempfile.TemporaryDirectory() as tmp:
        lines = os.path.join(tmp, "sets.tle")
        with open(lines, "w") as f:
            for l1, l2 in sets:
                f.write(l1 + "\n" + l2 + "\n")
        core_ns = float(subprocess.run([exe, lines, str(STEP_MINUTES), str(COUNT), str(REPEATS)],
                                       check=True, capture_output=True, text=True).stdout)

    peer_ns = peer * 1e9 / states
    whole_ns = whole * 1e9 / states
    print("%d element sets x %d epochs, one thread" % (len(sets), COUNT))
    print("core loop (cpu_propagate_batch) %8.1f ns per state" % core_ns)
    print("TLE.propagate_batch, whole call %8.1f ns per state" % whole_ns)
    print("sgp4 SatrecArray.sgp4           %8.1f ns per state" % peer_ns)
    print("ratio, core loop   (peer / ours) %6.2f" % (peer_ns / core_ns))
    print("ratio, whole call  (peer / ours) %6.2f" % (peer_ns / whole_ns))
    print("largest position difference %.3g mm" % (worst * 1e6))


if __name__ == "__main__":
    main()
