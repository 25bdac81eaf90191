"""TLE.propagate_batch for 1,000 element sets x 1,440 epochs against the sgp4 package's SatrecArray.sgp4
producing the same states, one thread each (per core), near-Earth and deep-space sets apart. Reports the core loop
alone (tle_batch_bench, the C++ loop behind the call, which takes the library's vector path) and the whole Python
call, which also builds a CartesianState object per state where the peer fills a numpy array, and that call once
more with the cyclic garbage collector disabled: the difference is what its passes over the result cost within the
call.

Usage: python3 bench/tle_batch_throughput.py [path/to/tle_batch_bench]   (default: build/cpp/bench/tle_batch_bench)
"""
import gc
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from sgp4.api import SatrecArray, Satrec, WGS72

from element_sets import element_sets, is_deep_space, write_sets

from orvantis.elements import TLE
from orvantis.time import TimeSpan

SETS = 1000
STEP_MINUTES = 1.0
COUNT = 1440
REPEATS = 3


def best_seconds(run):
    """The fastest of REPEATS runs, each from a heap just collected, the last run's result dropped first (else a
    collection during one run would visit what the one before made)."""
    best, result = float("inf"), None
    for _ in range(REPEATS):
        result = None
        gc.collect()
        start = time.perf_counter()
        result = run()
        best = min(best, time.perf_counter() - start)
    return best, result


def without_collector(run):
    gc.disable()
    try:
        return run()
    finally:
        gc.enable()


def core_ns(exe, sets):
    with tempfile.TemporaryDirectory() as tmp:
        lines = os.path.join(tmp, "sets.tle")
        write_sets(sets, lines)
        return float(subprocess.run([exe, lines, str(STEP_MINUTES), str(COUNT), str(REPEATS)],
                                    check=True, capture_output=True, text=True).stdout)


def main():
    exe = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "cpp", "bench", "tle_batch_bench")
    sets, jd, fr = element_sets(40, STEP_MINUTES, COUNT, limit=SETS)
    sats = [Satrec.twoline2rv(l1, l2, WGS72) for l1, l2 in sets]
    deep = [is_deep_space(s) for s in sats]
    print("%d element sets x %d epochs, one thread each; load average %.1f on %d processors (a shared machine "
          "slows every column alike)" % (len(sets), COUNT, os.getloadavg()[0], os.cpu_count()))
    print("%-12s %6s %12s %12s %12s %14s %11s %11s %9s" % (
        "batch", "sets", "core loop", "whole call", "no collector", "SatrecArray", "peer/core", "peer/whole",
        "vs peer"))
    for name, wanted in (("near-Earth", False), ("deep-space", True)):
        group = [sets[i] for i, d in enumerate(deep) if d == wanted]
        states = len(group) * COUNT
        array = SatrecArray([sats[i] for i, d in enumerate(deep) if d == wanted])
        peer, (e, r, v) = best_seconds(lambda: array.sgp4(jd, fr))
        tles = [TLE.from_lines(l1, l2) for l1, l2 in group]
        epochs = [tles[0].epoch + TimeSpan.from_minutes(j * STEP_MINUTES) for j in range(COUNT)]
        whole, rows = best_seconds(lambda: TLE.propagate_batch(tles, epochs))
        rows = None
        quiet, rows = without_collector(lambda: best_seconds(lambda: TLE.propagate_batch(tles, epochs)))
        ours = np.array([[(s.position.x, s.position.y, s.position.z) for s in row] for row in rows])
        worst = np.abs(ours - r).max()
        core = core_ns(exe, group)
        peer_ns, whole_ns = peer * 1e9 / states, whole * 1e9 / states
        print("%-12s %6d %9.1f ns %9.1f ns %9.1f ns %11.1f ns %11.2f %11.2f %6.2f mm" % (
            name, len(group), core, whole_ns, quiet * 1e9 / states, peer_ns, peer_ns / core, peer_ns / whole_ns,
            worst * 1e6))


if __name__ == "__main__":
    main()
