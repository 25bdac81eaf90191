"""Loading a TLE catalogue: TLECatalog.from_tle_file against the sgp4 package's Satrec.twoline2rv, one thread each.

Writes a three-line file of 30,000 element sets (the sgp4 package's verification sets spread in node and mean
anomaly, keeping those that both libraries initialise), then times, in the same run, the whole load of the file
(reading, parsing, registering every set for SGP4 and storing it under a new id) against a loop of
Satrec.twoline2rv (parsing and SGP4 initialisation) over the same lines already in memory.

Usage: python3 bench/catalog_load.py
"""
import os
import tempfile
import time

from sgp4.api import Satrec, WGS72

from element_sets import spread_sets

from orvantis.catalogs import TLECatalog
from orvantis.elements import TLE

SETS = 30000
PER_SET = 1000
REPEATS = 9


def initialised(l1, l2):
    if Satrec.twoline2rv(l1, l2, WGS72).error:
        return False
    try:
        TLE.from_lines(l1, l2)
    except ValueError:
        return False
    return True


def best_of(runs):
    """The shortest time of each run, the runs taking turns so that both meet the same machine load."""
    best = [float("inf")] * len(runs)
    for _ in range(REPEATS):
        for k, run in enumerate(runs):
            start = time.perf_counter()
            result = run()
            best[k] = min(best[k], time.perf_counter() - start)
            del result
    return best


def main():
    sets = [s for s in spread_sets(PER_SET) if initialised(*s)][:SETS]
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "catalogue.tle")
        with open(path, "w") as f:
            for k, (l1, l2) in enumerate(sets):
                f.write("SATELLITE %d\n%s\n%s\n" % (k, l1, l2))

        ours, peer = best_of([lambda: TLECatalog.from_tle_file(path),
                              lambda: [Satrec.twoline2rv(l1, l2, WGS72) for l1, l2 in sets]])
        assert TLECatalog.from_tle_file(path).count == len(sets)

    peer_us = peer * 1e6 / len(sets)
    ours_us = ours * 1e6 / len(sets)
    print("%d three-line element sets, one thread" % len(sets))
    print("TLECatalog.from_tle_file, whole load    %6.2f us per set  (%.1f ms)" % (ours_us, ours * 1e3))
    print("sgp4 Satrec.twoline2rv loop, lines only %6.2f us per set  (%.1f ms)" % (peer_us, peer * 1e3))
    print("ratio (peer / ours) %6.2f" % (peer / ours))


if __name__ == "__main__":
    main()
