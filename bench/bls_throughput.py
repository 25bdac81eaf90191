"""Batch least squares on 2,000 right-ascension/declination observations of a low orbit from three sites, 7
unknowns (the six mean equinoctial elements and the drag coefficient), from an a priori 0.5 km, 0.01 degree
and 0.05 degree off in semi-major axis, inclination and mean anomaly.

Reports per iteration: the core solve on one thread and on all threads (bls_bench, with the solve's own phase
timings), the time its library calls spend under SAAL_BLS_LOCK and their share of the iteration, and the whole
Python call BatchLeastSquares.solve. Side by side, the peer: the sgp4 package's SatrecArray doing the same
16,000 propagations of one iteration (the estimate and its 7 perturbed copies at 2,000 epochs) with numpy
for the lines of sight, the Jacobian and the normal equations.

Usage: python3 bench/bls_throughput.py [path/to/bls_bench]   (default: build/cpp/bench/bls_bench)
"""
import math
import os
import re
import subprocess
import sys
import tempfile
import time

import numpy as np
from sgp4.api import WGS72, SatrecArray, Satrec

from orvantis import get_thread_count
from orvantis.bodies import Observatory, Satellite, Sensor
from orvantis.elements import TLE, CartesianVector, KeplerianElements, KeplerianState, TopocentricElements
from orvantis.enums import KeplerianType, ReferenceFrame, TimeSystem
from orvantis.estimation import BatchLeastSquares, Observation
from orvantis.propagation import ForceProperties
from orvantis.time import Epoch

COUNT = 2000
UNKNOWNS = 7
START = 21450.0
JD_OF_DAY_ZERO = 2433281.5
SITES = [(42.62, -71.49, 0.13), (-30.24, -70.74, 2.7), (35.3, 139.1, 0.05)]
PHASES = ("predicted_measurements", "jacobians", "normal_equations", "solve", "iteration_total")
DRAG_FREE = ForceProperties(0.0, 1.0, 0.0, 1.0, 1.0, 0.0, 0.0)


def epoch(day):
    return Epoch.from_days_since_1950(day, TimeSystem.UTC)


def truth_lines():
    state = KeplerianState(epoch(START), KeplerianElements(7000.0, 0.01, 51.6, 10.0, 20.0, 30.0),
                           ReferenceFrame.TEME, KeplerianType.MeanKozaiGP)
    return TLE.from_elements(state, 90000, "TRUTH", None, None, DRAG_FREE).lines


def observations(lines):
    """(day, right ascension, declination, observer position) of the first COUNT sightings above 10 degrees
    (from the geocentric vertical), every 10 s back from the epoch."""
    satrec = Satrec.twoline2rv(*lines, WGS72)
    sites = [Observatory(*s) for s in SITES]
    days = START - np.arange(40000) * 10.0 / 86400.0
    whole = np.floor(days)
    error, positions, _ = satrec.sgp4_array(whole + JD_OF_DAY_ZERO, days - whole)
    assert not error.any()
    rows = []
    for day, position in zip(days, positions):
        for site in sites:
            o = site.get_state_at_epoch(epoch(day)).position
            observer = np.array([o.x, o.y, o.z])
            los = position - observer
            rho = np.linalg.norm(los)
            if los @ observer < rho * np.linalg.norm(observer) * math.sin(math.radians(10.0)):
                continue
            ra = math.degrees(math.atan2(los[1], los[0])) % 360.0
            rows.append((day, ra, math.degrees(math.asin(los[2] / rho)), observer))
            if len(rows) == COUNT:
                return rows
    raise AssertionError("too few sightings")


def core(exe, lines_file, obs_file, threads):
    """Iterations, seconds per iteration by phase, and seconds under the lock per iteration."""
    done = subprocess.run([exe, lines_file, obs_file, str(threads)], check=True, capture_output=True, text=True)
    iterations, _, held = done.stdout.split()
    phases = {p: 0.0 for p in PHASES}
    units = {"s": 1.0, "ms": 1e-3, "µs": 1e-6, "ns": 1e-9}
    for phase, value, unit in re.findall(r"^BLS timing: (\w+) ([0-9.]+)(s|ms|µs|ns)$", done.stderr, re.M):
        phases[phase] += float(value) * units[unit]
    n = int(iterations)
    return n, {p: t / n for p, t in phases.items()}, float(held)


def python_call(lines, rows):
    """Seconds per iteration of BatchLeastSquares.solve on the same problem, whole call, all threads."""
    truth = TLE.from_lines(*lines)
    sensor = Sensor(0.001)
    obs = [Observation(sensor, epoch(day), TopocentricElements(ra, dec), CartesianVector(*observer))
           for day, ra, dec, observer in rows]
    a_priori = Satellite()
    a_priori.force_properties = DRAG_FREE
    a_priori.keplerian_state = KeplerianState(
        truth.epoch, KeplerianElements(truth.semi_major_axis + 0.5, truth.eccentricity, truth.inclination + 0.01,
                                       truth.raan, truth.argument_of_perigee, truth.mean_anomaly + 0.05),
        ReferenceFrame.TEME, KeplerianType.MeanKozaiGP)
    bls = BatchLeastSquares(obs, a_priori)
    bls.estimate_drag = True
    start = time.perf_counter()
    bls.solve()
    return (time.perf_counter() - start) / bls.iteration_count


def peer(lines, rows, repeats=3):
    """One iteration's work with the sgp4 package and numpy: eight copies of the set (standing for the estimate
    and its perturbed copies) to every epoch, lines of sight, forward differences and the normal equations."""
    satrec = Satrec.twoline2rv(*lines, WGS72)
    sets = SatrecArray([satrec] * (UNKNOWNS + 1))
    days = np.array([r[0] for r in rows])
    observers = np.array([r[3] for r in rows])
    measured = np.array([(r[1], r[2]) for r in rows]).ravel()
    whole = np.floor(days)
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        _, r, _ = sets.sgp4(whole + JD_OF_DAY_ZERO, days - whole)
        los = r - observers
        ra = np.degrees(np.arctan2(los[..., 1], los[..., 0])) % 360.0
        dec = np.degrees(np.arcsin(los[..., 2] / np.linalg.norm(los, axis=2)))
        predicted = np.stack([ra, dec], axis=2).reshape(UNKNOWNS + 1, -1)
        jacobian = ((predicted[1:] - predicted[0] + 180.0) % 360.0 - 180.0).T / 1e-6
        residual = measured - predicted[0]
        weights = np.full(len(residual), 1e6)
        normal = jacobian.T @ (weights[:, None] * jacobian)
        np.linalg.lstsq(normal, jacobian.T @ (weights * residual), rcond=None)
        best = min(best, time.perf_counter() - start)
    return best


def main():
    exe = sys.argv[1] if len(sys.argv) > 1 else os.path.join("build", "cpp", "bench", "bls_bench")
    lines = truth_lines()
    rows = observations(lines)
    with tempfile.TemporaryDirectory() as tmp:
        lines_file = os.path.join(tmp, "truth.tle")
        obs_file = os.path.join(tmp, "observations.txt")
        with open(lines_file, "w") as f:
            f.write(lines[0] + "\n" + lines[1] + "\n")
        with open(obs_file, "w") as f:
            for d, ra, dec, o in rows:
                f.write("%.17g %.17g %.17g %.17g %.17g %.17g\n" % (d, ra, dec, *o))
        runs = {threads: core(exe, lines_file, obs_file, threads) for threads in (1, 0)}
    whole = python_call(lines, rows)
    peer_seconds = peer(lines, rows)

    columns = (1, 0)
    print("%d RA/Dec observations, %d unknowns, %d iterations to converge" % (COUNT, UNKNOWNS, runs[1][0]))
    print("The machine is shared with other work while this runs: the figures vary from run to run.")
    print("%-44s %12s %12s" % ("per iteration, ms", "1 thread", "%d threads" % get_thread_count()))
    for phase in PHASES:
        print("%-44s %12.2f %12.2f" % ("core " + phase, *(runs[t][1][phase] * 1e3 for t in columns)))
    print("%-44s %12.2f %12.2f" % ("under SAAL_BLS_LOCK", *(runs[t][2] * 1e3 for t in columns)))
    print("%-44s %11.0f%% %11.0f%%" % ("share of the iteration under the lock",
                                       *(100.0 * runs[t][2] / runs[t][1]["iteration_total"] for t in columns)))
    print("%-44s %12s %12.2f" % ("BatchLeastSquares.solve, whole call", "", whole * 1e3))
    print("%-44s %12.2f" % ("peer: sgp4 SatrecArray + numpy", peer_seconds * 1e3))


if __name__ == "__main__":
    main()
