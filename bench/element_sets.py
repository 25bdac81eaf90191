"""Element sets for the benchmarks: the sgp4 package's verification sets moved to one common epoch and
spread in node and mean anomaly, kept where the peer propagates them over the whole time grid."""
import os

import numpy as np
import sgp4
from sgp4.api import Satrec, WGS72

EPOCH = "24100.50000000"  # 2024 day 100.5, UTC


def checksum(line):
    return str(sum(int(c) if c.isdigit() else c == "-" for c in line[:68]) % 10)


def spread_sets(per_set):
    path = os.path.join(os.path.dirname(sgp4.__file__), "SGP4-VER.TLE")
    sets, first = [], None
    for line in open(path):
        if line.startswith("1 "):
            first = line[:68]
        elif line.startswith("2 ") and first:
            for k in range(per_set):
                l1 = first[:18] + EPOCH + first[32:]
                node = (float(line[17:25]) + 29.0 * k) % 360.0
                anomaly = (float(line[43:51]) + 47.0 * k) % 360.0
                l2 = line[:17] + "%8.4f" % node + line[25:43] + "%8.4f" % anomaly + line[51:68]
                sets.append((l1 + checksum(l1), l2 + checksum(l2)))
            first = None
    return sets


def grid(step_minutes, count):
    """The time grid as Julian dates split in day and fraction."""
    first = Satrec.twoline2rv(*spread_sets(1)[0], WGS72)
    jd = np.full(count, first.jdsatepoch)
    fr = first.jdsatepochF + np.arange(count) * step_minutes / 1440.0
    return jd, fr


def element_sets(per_set, step_minutes, count, limit=None):
    """(sets, jd, fr): at most `limit` sets that the peer propagates over the whole grid."""
    jd, fr = grid(step_minutes, count)
    kept = []
    for l1, l2 in spread_sets(per_set):
        e, _, _ = Satrec.twoline2rv(l1, l2, WGS72).sgp4_array(jd, fr)
        if not e.any():
            kept.append((l1, l2))
    return kept[:limit], jd, fr


def is_deep_space(sat):
    """Whether SGP4 takes the set as deep space: a period of 225 minutes or more."""
    return 2 * np.pi / sat.no_kozai >= 225.0


def write_sets(sets, path):
    """The two lines of each set to a file, one after the other."""
    with open(path, "w") as f:
        for l1, l2 in sets:
            f.write(l1 + "\n" + l2 + "\n")
