"""Recall of Constellation.get_ca_report_vs_many against a dense direct SGP4 scan, on the generated 10,000-object
LEO catalogue of fleet_screening.py over one day at 5 km, with the pairs that the broad phase and the orbit-size
screen leave to the search (by broad_phase_bench) and the wall time of the report (ephemerides included).

The truth is tests/python/dense_scan.py: every satellite every 30 s by the sgp4 package, each near pair
refined by SGP4 every second and then linearly. A real approach is a pair whose smallest distance is a minimum
inside the window below the threshold less the margin that the ten-minute tables' interpolation moves a close
pair's distance (0.5 km; the reported minima lie within 0.16 km of the scan's). It counts as found when the
report holds the pair. A reported pair whose true minimum is not below the threshold plus the margin is false.

Other builds compare by their paths: each is an install directory of the package (PYTHONPATH) and a
broad_phase_bench built from the same source.

Usage: python3 bench/close_approach_recall.py [[PACKAGE_DIR BENCH_EXE] ...]
       (default: the installed package and build/cpp/bench/broad_phase_bench)
"""
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))

from dense_scan import closest_approaches  # noqa: E402
from element_sets import write_sets  # noqa: E402
from fleet_screening import START, THRESHOLD, catalogue, day  # noqa: E402

COUNT = 10000
MARGIN = 0.5  # km
RUNS = 3


def report_here(path):
    from orvantis.bodies import Constellation
    from orvantis.catalogs import TLECatalog
    times, pairs = [], None
    for _ in range(RUNS):
        fleet = Constellation.from_tle_catalog(TLECatalog.from_tle_file(path))
        began = time.perf_counter()
        report = fleet.get_ca_report_vs_many(day(START), day(START + 1.0), THRESHOLD)
        times.append(time.perf_counter() - began)
        norad = {fleet[key].id: fleet[key].norad_id for key in fleet.keys()}
        pairs = sorted(sorted((norad[a.primary_id], norad[a.secondary_id])) for a in report.close_approaches)
    print(json.dumps({"times": times, "pairs": pairs}))


def report(package, path):
    env = dict(os.environ)
    if package:
        env["PYTHONPATH"] = package + os.pathsep + env.get("PYTHONPATH", "")
    out = subprocess.run([sys.executable, __file__, "--report", path], check=True, capture_output=True, text=True,
                         env=env).stdout
    return json.loads(out)


def searched(exe, path):
    command = [exe, path, str(os.cpu_count()), repr(START), repr(THRESHOLD)]
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    return dict(item.split("=") for item in out.split())


def main(builds):
    lines = catalogue(COUNT)
    began = time.perf_counter()
    truth = closest_approaches(lines, START, START + 1.0, THRESHOLD + MARGIN)
    print("dense scan of %d satellites: %.0f s" % (COUNT, time.perf_counter() - began))
    # Satellite k has NORAD number k + 1.
    real = {(i + 1, j + 1) for (i, j), a in truth.items() if a.inside and a.distance < THRESHOLD - MARGIN}
    below = {(i + 1, j + 1) for (i, j), a in truth.items() if a.inside and a.distance < THRESHOLD}
    near = {(i + 1, j + 1) for (i, j) in truth}
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "catalogue.tle")
        write_sets(lines, path)
        for package, exe in builds:
            figures = report(package, path)
            found = {tuple(p) for p in figures["pairs"]}
            counts = searched(exe, path)
            print("%s:" % (package or "installed package"))
            for title, wanted in (("real approaches found", real), ("without the margin", below)):
                hit = len(wanted & found)
                print("  %-22s  %d of %d  (%.1f %%)" % (title, hit, len(wanted), 100.0 * hit / len(wanted)))
            print("  reported, none near     %d" % len(found - near))
            print("  pairs searched          %s of %s candidates" % (counts["searched"], counts["candidates"]))
            print("  get_ca_report_vs_many   %s s" % ", ".join("%.2f" % t for t in figures["times"]))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--report":
        report_here(sys.argv[2])
    else:
        args = sys.argv[1:]
        default = [(None, os.path.join(HERE, "..", "build", "cpp", "bench", "broad_phase_bench"))]
        main(list(zip(args[::2], args[1::2])) or default)
