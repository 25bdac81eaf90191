"""Close approaches found by the search against a dense direct SGP4 scan, on generated crossing LEO pairs.

Each pair is screened with Satellite.get_close_approach over a window of 1 to 3 days (not a whole number of
10-minute steps), with a threshold that lets every approach through. The truth is the smallest distance that
the sgp4 package finds every 10 seconds, each local minimum refined by golden sections
(tests/python/crossing_pairs.py). A true minimum inside the window counts as found when the search reports
it within 2 s and 1 km, or reports a near tie: an instant whose true distance exceeds the minimum by less than
0.5 km. The errors of the misses are those of the reported distances.

Usage: python3 bench/close_approach_misses.py [pairs] [seed]   (default: 4000 pairs, seed 20)
"""
import os
import sys
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))

from crossing_pairs import Separation, crossing_pairs, true_minimum  # noqa: E402
from orbits import epoch  # noqa: E402
from orvantis.bodies import Satellite  # noqa: E402

THRESHOLD = 1e5       # km: every approach is reported
NEAR = 100.0          # km: the approaches that matter
TOLERANCE = 1e-10     # day


class Tally:
    def __init__(self):
        self.pairs = self.inside = self.found = self.near = self.near_found = 0
        self.unreported = self.ties = self.outside = 0
        self.errors = []
        self.closest_lost = float("inf")  # km: the smallest true minimum not found

    def add(self, pair, truth, ca, separation):
        self.pairs += 1
        days = ca.epoch.days_since_1950 if ca else None
        if ca and not pair.start - TOLERANCE <= days <= pair.end + TOLERANCE:
            self.outside += 1
        if not truth.inside:
            return
        self.inside += 1
        same = ca is not None and abs(days - truth.days) * 86400.0 <= 2.0 and abs(ca.distance - truth.distance) <= 1.0
        tie = ca is not None and not same and separation(days)[0] - truth.distance < 0.5
        self.found += same or tie
        self.ties += tie
        if not (same or tie):
            self.closest_lost = min(self.closest_lost, truth.distance)
        if truth.distance >= NEAR:
            return
        self.near += 1
        self.near_found += same or tie
        if same or tie:
            return
        if ca is None:
            self.unreported += 1
        else:
            self.errors.append(abs(ca.distance - truth.distance))

    def print(self, title):
        misses = self.near - self.near_found
        print("%s: %d pairs" % (title, self.pairs))
        print("  true minimum inside the window %5d" % self.inside)
        print("    found                        %5d  %5.1f %%" % (self.found, 100.0 * self.found / max(self.inside, 1)))
        print("      of which near ties         %5d" % self.ties)
        if self.found < self.inside:
            print("    smallest true minimum lost   %.3f km" % self.closest_lost)
        print("  true minimum under %.0f km      %5d" % (NEAR, self.near))
        print("    missed                       %5d  %5.1f %%" % (misses, 100.0 * misses / max(self.near, 1)))
        print("      not reported               %5d" % self.unreported)
        if self.errors:
            print("      distance error median, max %.3f km, %.3f km" % (np.median(self.errors), max(self.errors)))
        print("  epochs outside the window      %5d" % self.outside)


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 4000
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    started = time.perf_counter()
    tallies = {}
    for pair in crossing_pairs(count, seed):
        separation = Separation(pair)
        truth = true_minimum(pair, separation)
        first, second = Satellite.from_tle(pair.first), Satellite.from_tle(pair.second)
        ca = first.get_close_approach(second, epoch(pair.start), epoch(pair.end), THRESHOLD)
        for kind in ("all", pair.kind):
            tallies.setdefault(kind, Tally()).add(pair, truth, ca, separation)
    print("seed %d, %.0f s" % (seed, time.perf_counter() - started))
    for kind, tally in tallies.items():
        tally.print(kind)


if __name__ == "__main__":
    main()
