"""Screening a generated LEO catalogue over one day at a 5 km threshold: Constellation.cache_ephemeris and
Constellation.get_ca_report_vs_many for 1,000, 10,000 and 30,000 satellites, on one thread and on every core,
with the pairs that the broad phase leaves to the search (by broad_phase_bench, the core loop on the same
catalogue), and the same for 10,000 satellites of which a tenth are eccentric and deep-space and for 1,000 of the
geostationary belt; then
Constellation.get_states_at_epochs for 10,000 sets x 100 epochs against the sgp4 package's SatrecArray.sgp4, one
thread each.

Then the growth exponent k (time about as n^k) of the one-thread screening and of the broad phase from each size
to the next.

The parallel efficiency is the one-thread time over the core count times the all-core time (for 1,000 satellites
the fastest of five runs each). The processor time of all threads, beside it, tells work that more threads add
apart from cores that other loads of the machine kept.

The catalogue: altitudes 400 to 1,200 km, nine twentieths at random, a quarter sun-synchronous, a fifth in a
30 km shell at 53 degrees and a tenth near-polar, nodes and phases at random. The mixed catalogue keeps nine
tenths of that and adds medium orbits of navigation constellations, geostationary slots, transfer orbits with
perigees among the shells, Molniya and highly eccentric orbits (tests/python/dense_scan.py, mixed_catalogue).
The belt keeps seven tenths of its satellites in slots, two to six sharing each, which close at metres per second
and less, and lets the rest drift through them (geostationary_belt).
Each screening runs in a process of its own, as the worker pool's size is set once per process.

Usage: python3 bench/fleet_screening.py [path/to/broad_phase_bench]   (default: build/cpp/bench/broad_phase_bench)
"""
import json
import math
import os
import subprocess
import sys
import tempfile
import time

# numpy's OpenBLAS starts a thread per processor that spins for a while, also when unused: one is enough here.
os.environ["OPENBLAS_NUM_THREADS"] = "1"

import numpy as np
from sgp4.api import WGS72, Satrec, SatrecArray

from element_sets import write_sets

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))
from dense_scan import generated_catalogue, geostationary_belt, mixed_catalogue  # noqa: E402

import orvantis
from orvantis.bodies import Constellation
from orvantis.catalogs import TLECatalog
from orvantis.elements import TLE, KeplerianElements, KeplerianState
from orvantis.enums import KeplerianType, ReferenceFrame, TimeSystem
from orvantis.propagation import ForceProperties
from orvantis.time import Epoch, TimeSpan

START = 27127.5                  # 2024 day 100.5, UTC day count
JD_OF_DAY_ZERO = 2433281.5       # Julian date of day count 0
THRESHOLD = 5.0                  # km
SIZES = (1000, 10000, 30000)
MIXED = 10000                    # satellites of the catalogue with eccentric and deep-space objects
BELT = 1000                      # satellites of the geostationary belt
STATE_SETS, STATE_EPOCHS = 10000, 100


def day(days):
    return Epoch.from_days_since_1950(days, TimeSystem.UTC)


def catalogue(count, generator=generated_catalogue):
    """TLE lines of `count` satellites from a catalogue generator of dense_scan.py (by default all LEO), the same for
    every run."""
    free = ForceProperties(0.0, 1.0, 0.0, 1.0, 1.0, 0.0, 0.0)
    lines = []
    for k, elements in enumerate(generator(count, 20240601)):
        state = KeplerianState(day(START), KeplerianElements(*elements), ReferenceFrame.TEME,
                               KeplerianType.MeanKozaiGP)
        lines.append(TLE.from_elements(state, k + 1, None, None, None, free).lines)
    return lines


def screen(path, threads, runs):
    """The screening in a process of its own with `threads` pool threads: the figures of its fastest run."""
    out = subprocess.run([sys.executable, __file__, "--screen", path, str(threads), str(runs)], check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out)


def screen_here(path, threads, runs):
    orvantis.set_thread_count(threads)
    best = None
    for _ in range(runs):
        fleet = Constellation.from_tle_catalog(TLECatalog.from_tle_file(path))
        start, end = day(START), day(START + 1.0)
        begin, begin_cpu = time.perf_counter(), time.process_time()
        fleet.cache_ephemeris(start, end, TimeSpan.from_minutes(10.0))
        cached = time.perf_counter()
        report = fleet.get_ca_report_vs_many(start, end, THRESHOLD)
        done, done_cpu = time.perf_counter(), time.process_time()
        figures = {"cache": cached - begin, "report": done - cached, "cpu": done_cpu - begin_cpu,
                   "approaches": len(report.close_approaches)}
        if best is None or figures["cache"] + figures["report"] < best["cache"] + best["report"]:
            best = figures
    print(json.dumps(best))


def core_counts(exe, path, threads):
    out = subprocess.run([exe, path, str(threads), repr(START), repr(THRESHOLD)], check=True, capture_output=True,
                         text=True).stdout
    return dict(item.split("=") for item in out.split())


def states_against_sgp4(lines):
    """get_states_at_epochs against SatrecArray.sgp4: seconds of each and the largest position difference."""
    fleet = Constellation()
    for k, (l1, l2) in enumerate(lines):
        fleet[f"s{k}"] = orvantis.bodies.Satellite.from_tle(TLE.from_lines(l1, l2))
    minutes = np.arange(STATE_EPOCHS) * 14.4  # a day in 100 steps
    epochs = [day(START) + TimeSpan.from_minutes(m) for m in minutes]
    array = SatrecArray([Satrec.twoline2rv(l1, l2, WGS72) for l1, l2 in lines])
    jd = np.full(STATE_EPOCHS, math.floor(START) + JD_OF_DAY_ZERO)
    fr = (START - math.floor(START)) + minutes / 1440.0

    ours = peer = float("inf")
    for _ in range(3):
        begin = time.perf_counter()
        states = fleet.get_states_at_epochs(epochs)
        ours = min(ours, time.perf_counter() - begin)
        begin = time.perf_counter()
        error, r, _ = array.sgp4(jd, fr)
        peer = min(peer, time.perf_counter() - begin)
    assert not error.any()
    worst = max(np.abs(np.array([[(s.position.x, s.position.y, s.position.z) for s in states[f"s{k}"]]]) - r[k]).max()
                for k in range(0, len(lines), 97))
    return ours, peer, worst


def exponent(seconds, small, large):
    """k of a time growing as n^k from `small` to `large` satellites."""
    return math.log(seconds[large] / seconds[small]) / math.log(large / small)


def screen_rows(exe, cores, path, count):
    """The table's rows of one catalogue file of `count` satellites: (one-thread total s, broad phase s)."""
    counts = core_counts(exe, path, cores)
    threads = sorted({1, 2, 4, cores}) if count <= 1000 else sorted({1, cores})
    runs = 5 if count <= 1000 else 1  # a short run is at the mercy of other loads of the machine
    single = None
    for n in threads:
        figures = screen(path, n, runs)
        total = figures["cache"] + figures["report"]
        single = single or total
        print("%9d %7d %9.2f %9.2f %9.2f %9.2f %9.0f%% %9d %12s %12s %10s" % (
            count, n, figures["cache"], figures["report"], total, figures["cpu"], 100.0 * single / (n * total),
            figures["approaches"], counts["candidates"], counts["searched"], counts["pairs"]))
    return single, float(counts["broad"])


def main():
    exe = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "cpp", "bench", "broad_phase_bench")
    cores = len(os.sched_getaffinity(0))
    print("LEO catalogue, one day, %.0f km threshold; %d cores" % (THRESHOLD, cores))
    print("%9s %7s %9s %9s %9s %9s %10s %9s %12s %12s %10s" % (
        "sats", "threads", "cache s", "report s", "total s", "cpu s", "efficiency", "approach", "candidates",
        "searched", "of pairs"))
    one_thread, broad = {}, {}
    with tempfile.TemporaryDirectory() as tmp:
        for count in SIZES:
            path = os.path.join(tmp, "catalogue_%d.tle" % count)
            write_sets(catalogue(count), path)
            one_thread[count], broad[count] = screen_rows(exe, cores, path, count)
        print("The same shells with a tenth of the satellites eccentric and deep-space")
        path = os.path.join(tmp, "mixed_%d.tle" % MIXED)
        write_sets(catalogue(MIXED, mixed_catalogue), path)
        screen_rows(exe, cores, path, MIXED)
        print("The geostationary belt: seven tenths in slots, two to six satellites sharing each")
        path = os.path.join(tmp, "belt_%d.tle" % BELT)
        write_sets(catalogue(BELT, geostationary_belt), path)
        screen_rows(exe, cores, path, BELT)
    for small, large in zip(SIZES, SIZES[1:]):
        print("growth exponent from %d to %d satellites: screening on one thread %.2f, broad phase on %d cores %.2f"
              % (small, large, exponent(one_thread, small, large), cores, exponent(broad, small, large)))

    ours, peer, worst = states_against_sgp4(catalogue(STATE_SETS))
    states = STATE_SETS * STATE_EPOCHS
    print("get_states_at_epochs, %d sets x %d epochs, one thread: %.3f s (%.0f ns per state)"
          % (STATE_SETS, STATE_EPOCHS, ours, ours * 1e9 / states))
    print("sgp4 SatrecArray.sgp4, the same states:              %.3f s (%.0f ns per state); ratio %.2f"
          % (peer, peer * 1e9 / states, peer / ours))
    print("largest position difference %.3g mm" % (worst * 1e6))


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--screen":
        screen_here(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        main()
