"""Recall of Constellation.get_ca_report_vs_many against a dense direct SGP4 scan over one day at 5 km, on two
generated catalogues of 10,000 objects from fleet_screening.py: all LEO, and the same shells with a tenth of the
objects eccentric and deep-space (medium orbits, geostationary slots, transfer, Molniya and highly eccentric
orbits); and on 1,000 objects of the geostationary belt, most of them sharing slots, which close at metres per
second (tests/python/dense_scan.py, geostationary_belt). For each: the recall (for the mixed one also among the
approaches of an object beyond LEO), the distance errors of the reported approaches, the pairs that the broad phase
and the orbit-size screen leave to the search (by broad_phase_bench, with whatever other counts it prints) and the
wall time of the report (ephemerides included).

The truth is tests/python/dense_scan.py: every satellite every 30 s by the sgp4 package, each near pair refined
by SGP4 every second and then linearly. A real approach is a pair whose smallest distance is a minimum inside
the window below the threshold less a margin of 10 m; it counts as found when the report holds the pair. A
reported pair whose true minimum is not below the threshold plus the margin is reported beyond it. The distance
error of a reported pair is its reported distance less its true minimum, for pairs whose minimum is inside the
window.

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

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))

from dense_scan import closest_approaches, generated_catalogue, geostationary_belt, mixed_catalogue  # noqa: E402
from element_sets import write_sets  # noqa: E402
from fleet_screening import START, THRESHOLD, catalogue, day  # noqa: E402

COUNT = 10000
MARGIN = 0.010  # km
RUNS = 3
# Title, size, generator and the first satellite beyond the low shells (where counted apart).
CATALOGUES = (("10,000 LEO", COUNT, generated_catalogue, None),
              ("10,000, a tenth eccentric and deep-space", COUNT, mixed_catalogue, COUNT - COUNT // 10 + 1),
              ("1,000 in the geostationary belt", 1000, geostationary_belt, None))
# What broad_phase_bench has always printed; anything else it prints is shown as it comes.
KNOWN_COUNTS = ("satellites", "threads", "ephemerides", "broad", "candidates", "searched", "search", "approaches",
                "pairs")


def report_here(path):
    from orvantis.bodies import Constellation
    from orvantis.catalogs import TLECatalog
    times, approaches = [], None
    for _ in range(RUNS):
        fleet = Constellation.from_tle_catalog(TLECatalog.from_tle_file(path))
        began = time.perf_counter()
        report = fleet.get_ca_report_vs_many(day(START), day(START + 1.0), THRESHOLD)
        times.append(time.perf_counter() - began)
        norad = {fleet[key].id: fleet[key].norad_id for key in fleet.keys()}
        approaches = sorted(sorted((norad[a.primary_id], norad[a.secondary_id])) + [a.distance]
                            for a in report.close_approaches)
    print(json.dumps({"times": times, "approaches": approaches}))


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


def recall(title, lines, builds, first_beyond):
    """The figures of one catalogue; satellites numbered first_beyond and on (if any) lie beyond the low shells."""
    began = time.perf_counter()
    truth = closest_approaches(lines, START, START + 1.0, THRESHOLD + MARGIN)
    print("%s: dense scan %.0f s" % (title, time.perf_counter() - began))
    # Satellite k has NORAD number k + 1.
    truth = {(i + 1, j + 1): a for (i, j), a in truth.items()}
    real = {p for p, a in truth.items() if a.inside and a.distance < THRESHOLD - MARGIN}
    below = {p for p, a in truth.items() if a.inside and a.distance < THRESHOLD}
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "catalogue.tle")
        write_sets(lines, path)
        for package, exe in builds:
            figures = report(package, path)
            found = {(i, j): distance for i, j, distance in figures["approaches"]}
            counts = searched(exe, path)
            print("  %s:" % (package or "installed package"))
            groups = [("real approaches found", real), ("without the margin", below)]
            if first_beyond is not None:
                groups.append(("of them beyond LEO", {p for p in real if p[1] >= first_beyond}))
            for name, wanted in groups:
                hit = len(wanted & found.keys())
                print("    %-26s  %d of %d  (%.2f %%)" % (name, hit, len(wanted), 100.0 * hit / max(len(wanted), 1)))
            print("    reported, beyond + %.0f m   %d" % (1000.0 * MARGIN, len(found.keys() - truth.keys())))
            errors = np.array([d - truth[p].distance for p, d in found.items() if p in truth and truth[p].inside])
            if len(errors):
                print("    distance error, reported - true, over %d pairs: max |e| %.4f km, 99th percentile |e| "
                      "%.4f km, from %+.4f to %+.4f km" % (len(errors), np.abs(errors).max(),
                                                            np.percentile(np.abs(errors), 99.0), errors.min(),
                                                            errors.max()))
            print("    pairs searched            %s of %s candidates" % (counts["searched"], counts["candidates"]))
            others = ["%s=%s" % item for item in counts.items() if item[0] not in KNOWN_COUNTS]
            if others:
                print("    broad phase, more counts  %s" % " ".join(others))
            print("    get_ca_report_vs_many     %s s" % ", ".join("%.2f" % t for t in figures["times"]))


def main(builds):
    for title, count, generator, first_beyond in CATALOGUES:
        recall(title, catalogue(count, generator), builds, first_beyond)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--report":
        report_here(sys.argv[2])
    else:
        args = sys.argv[1:]
        default = [(None, os.path.join(HERE, "..", "build", "cpp", "bench", "broad_phase_bench"))]
        main(list(zip(args[::2], args[1::2])) or default)
