"""Constellation.get_association_reports: 200 collections of 20 observations against a catalogue of 10,000
satellites whose ephemerides are cached at the ten-minute screening step, on one worker thread and on all of
them, side by side. The pool's size is fixed once per process, so each count runs in a fresh interpreter on
the same scene; the two runs must agree on every association.

Each collection is one sensor's view at one epoch, off the cache's grid: the medium and geostationary
orbits, which a ten-minute table interpolates within 10 m, take their states from the caches; the low ones
are propagated, a part of the catalogue at every epoch to one library call. In view are the 15 satellites
nearest in the sky to one above the site's horizon, and 5 lines of sight near them belong to no satellite.
Sky positions come from the sgp4 package.

Usage: python3 bench/association_throughput.py
"""
import os
import subprocess
import sys
import time

# numpy's OpenBLAS starts a thread per processor that spins for a while, also when unused: one is enough here.
os.environ["OPENBLAS_NUM_THREADS"] = "1"

import numpy as np
from sgp4.api import SatrecArray, Satrec, WGS72

SATELLITES = 10000
COLLECTIONS = 200
OBSERVED = 15
UNCORRELATED = 5
STEP_MINUTES = 10.0
COUNT = 145  # one day
REPEATS = 3
SEED = 20240410


def catalogue(rng, start):
    """Distinct drag-free element sets at `start`: low orbits mostly, a tenth medium and a tenth geostationary."""
    from orvantis.elements import TLE, KeplerianElements, KeplerianState
    from orvantis.enums import KeplerianType, ReferenceFrame
    from orvantis.propagation import ForceProperties

    kind = rng.choice(3, size=SATELLITES, p=[0.8, 0.1, 0.1])
    a = np.choose(kind, [rng.uniform(6700.0, 7800.0, SATELLITES), rng.uniform(25500.0, 26500.0, SATELLITES),
                         rng.uniform(42114.0, 42214.0, SATELLITES)])
    e = np.choose(kind, [rng.uniform(0.0, 0.02, SATELLITES), rng.uniform(0.0, 0.01, SATELLITES),
                         rng.uniform(0.0, 0.001, SATELLITES)])
    i = np.choose(kind, [rng.uniform(0.0, 100.0, SATELLITES), rng.uniform(50.0, 65.0, SATELLITES),
                         rng.uniform(0.0, 5.0, SATELLITES)])
    angles = rng.uniform(0.0, 360.0, (SATELLITES, 3))
    forces = ForceProperties(0.0, 1.0, 0.0, 1.0, 1.0, 0.0, 0.0)
    return [TLE.from_elements(KeplerianState(start, KeplerianElements(*elements), ReferenceFrame.TEME,
                                             KeplerianType.MeanKozaiGP), 90000, f"sat-{k}", None, None, forces)
            for k, elements in enumerate(zip(a, e, i, *angles.T))]


def scene():
    """(constellation, collections), the same in every process."""
    from orvantis.bodies import Constellation, Observatory, Satellite, Sensor
    from orvantis.elements import TopocentricElements
    from orvantis.estimation import Observation, ObservationCollection
    from orvantis.enums import TimeSystem
    from orvantis.time import Epoch, TimeSpan

    rng = np.random.default_rng(SEED)
    start = Epoch.from_iso("2024-04-10T00:00:00.000", TimeSystem.UTC)
    tles = catalogue(rng, start)
    constellation = Constellation()
    for k, tle in enumerate(tles):
        constellation.add(f"sat-{k}", Satellite.from_tle(tle))
    constellation.cache_ephemeris(start, start + TimeSpan.from_minutes(STEP_MINUTES * (COUNT - 1)),
                                  TimeSpan.from_minutes(STEP_MINUTES))
    sats = [Satrec.twoline2rv(*tle.lines, WGS72) for tle in tles]

    sites = [Observatory(42.6, -71.5, 0.1), Observatory(-30.2, -70.7, 2.2), Observatory(35.0, 139.0, 0.05),
             Observatory(19.8, -155.5, 4.2), Observatory(-23.3, 16.5, 1.8)]
    minutes = np.sort(rng.uniform(1.0, STEP_MINUTES * (COUNT - 2), COLLECTIONS))
    _, r, _ = SatrecArray(sats).sgp4(np.full(COLLECTIONS, sats[0].jdsatepoch),
                                     sats[0].jdsatepochF + minutes / 1440.0)
    collections = []
    for j, minute in enumerate(minutes):
        at = start + TimeSpan.from_minutes(float(minute))
        site = sites[j % len(sites)]
        observer = site.get_state_at_epoch(at).position
        o = np.array([observer.x, observer.y, observer.z])
        lines = r[:, j, :] - o
        lines /= np.linalg.norm(lines, axis=1)[:, None]
        up = lines @ (o / np.linalg.norm(o))
        anchor = rng.choice(np.flatnonzero(up > np.sin(np.radians(20.0))))
        nearest = np.argsort(-(lines @ lines[anchor]))[:OBSERVED]
        directions = list(lines[nearest])
        for _ in range(UNCORRELATED):
            tilt = rng.normal(scale=np.radians(2.0), size=3)
            d = lines[anchor] + tilt - (tilt @ lines[anchor]) * lines[anchor]
            directions.append(d / np.linalg.norm(d))
        sensor = Sensor(0.01)
        obs = [Observation(sensor, at, TopocentricElements(np.degrees(np.arctan2(d[1], d[0])) % 360.0,
                                                           np.degrees(np.arcsin(np.clip(d[2], -1.0, 1.0)))),
                           observer) for d in directions]
        collections.append(ObservationCollection(obs))
    return constellation, collections


def run(threads):
    """One count in this process: prints seconds, thread count and a digest of the associations."""
    import orvantis
    if threads:
        orvantis.set_thread_count(threads)
    constellation, collections = scene()
    best, cpu = float("inf"), float("inf")
    for _ in range(REPEATS):
        begin, begin_cpu = time.perf_counter(), time.process_time()
        reports = constellation.get_association_reports(collections)
        best = min(best, time.perf_counter() - begin)
        cpu = min(cpu, time.process_time() - begin_cpu)
    pairs = sorted((k, a.satellite_id, int(a.confidence.value == "High")) for k, report in enumerate(reports)
                   for a in report.associations)
    orphans = sum(len(report.orphan_observations) for report in reports)
    print(best, cpu, orvantis.get_thread_count(), len(pairs), orphans, hash(tuple(pairs)))


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--threads":
        run(int(sys.argv[2]))
        return
    here = os.path.dirname(os.path.abspath(__file__))
    results = []
    for threads in (1, 0):
        out = subprocess.run([sys.executable, os.path.abspath(__file__), "--threads", str(threads)], check=True,
                             capture_output=True, text=True, cwd=here, env=dict(os.environ, PYTHONHASHSEED="0"))
        results.append(out.stdout.split())
    (one, one_cpu, _, pairs, orphans, digest), (many, many_cpu, count, pairs_n, orphans_n, digest_n) = results
    assert (pairs, orphans, digest) == (pairs_n, orphans_n, digest_n), "the two runs disagree"
    one, many, count = float(one), float(many), int(count)
    one_cpu, many_cpu = float(one_cpu), float(many_cpu)
    print("%d collections of %d observations against %d satellites cached at %g minutes"
          % (COLLECTIONS, OBSERVED + UNCORRELATED, SATELLITES, STEP_MINUTES))
    print("associations %s, orphans %s (the same on both runs)" % (pairs, orphans))
    print("1 thread     %8.3f s  (%.3f s of processor time)" % (one, one_cpu))
    print("%2d threads   %8.3f s  (%.3f s of processor time)" % (count, many, many_cpu))
    print("speed-up %.2f, parallel efficiency %.0f %%" % (one / many, 100.0 * one / (many * count)))
    # On a machine shared with other work the threads wait for processors; the processor time shows how much
    # work the split itself adds.
    print("processor time on %d threads / on 1: %.2f" % (count, many_cpu / one_cpu))


if __name__ == "__main__":
    main()
