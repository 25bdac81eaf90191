"""Where the sgp4 package's positions jump, as a test oracle.

Input file: blocks of three lines (line 1, line 2, then the first and last minute since epoch, the scan step in
seconds and, optionally, the least jump in km, separated by blanks).
Output: for each block, one line per jump, "a b" (minutes since epoch, a before the jump and b after it, less than
a nanosecond apart), then a line "end".

A jump is a change of position that the motion does not make: between two instants dt apart the position moves by
the mean of the two velocities times dt up to a few metres on any orbit at steps of 10 s, and up to centimetres on a
geostationary one at steps of a second, while SGP4's jumps are metres to tens of kilometres. Halving keeps the half
whose move the velocities explain worse.
"""
import sys

import numpy as np
from sgp4.api import Satrec, WGS72

THRESHOLD = 0.1  # km, unless the block gives its own
NANOSECOND = 1e-9 / 60.0  # minutes


def states(sat, minutes):
    jd = np.full(len(minutes), sat.jdsatepoch)
    fr = sat.jdsatepochF + np.asarray(minutes) / 1440.0
    error, r, v = sat.sgp4_array(jd, fr)
    return error, r, v


def unexplained(sat, a, b):
    ea, ra, va = sat.sgp4_tsince(a)
    eb, rb, vb = sat.sgp4_tsince(b)
    if ea or eb:
        return 0.0
    dt = (b - a) * 60.0
    return float(np.linalg.norm(np.subtract(rb, ra) - 0.5 * (np.add(va, vb)) * dt))


def jumps(sat, first, last, step_seconds, threshold=THRESHOLD):
    count = int(np.ceil((last - first) * 60.0 / step_seconds))
    minutes = first + np.arange(count + 1) * (step_seconds / 60.0)
    minutes[-1] = min(minutes[-1], last)
    error, r, v = states(sat, minutes)
    dt = np.diff(minutes)[:, None] * 60.0
    moved = np.linalg.norm(np.diff(r, axis=0) - 0.5 * (v[1:] + v[:-1]) * dt, axis=1)
    found = []
    for k in np.nonzero((moved > threshold) & (error[1:] == 0) & (error[:-1] == 0))[0]:
        a, b = float(minutes[k]), float(minutes[k + 1])
        while b - a > NANOSECOND:
            m = a + (b - a) / 2.0
            if not a < m < b:
                break
            if unexplained(sat, a, m) >= unexplained(sat, m, b):
                b = m
            else:
                a = m
        found.append((a, b))
    return found


def main(path):
    with open(path) as f:
        rows = [line.rstrip("\n") for line in f if line.strip()]
    for k in range(0, len(rows), 3):
        sat = Satrec.twoline2rv(rows[k], rows[k + 1], WGS72)
        scan = [float(x) for x in rows[k + 2].split()]
        for a, b in jumps(sat, *scan):
            print(repr(a), repr(b))
        print("end")


if __name__ == "__main__":
    main(sys.argv[1])
