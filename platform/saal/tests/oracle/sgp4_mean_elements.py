"""Mean elements of the sgp4 package after propagation, as a test oracle.

Input file: blocks of three lines (line 1, line 2, minutes since epoch separated by blanks).
Output: one line per time: tsince error am em im Om om mm (radians, Earth radii).
"""
import sys

from sgp4.api import Satrec, WGS72


def main(path):
    with open(path) as f:
        rows = [line.rstrip("\n") for line in f if line.strip()]
    for k in range(0, len(rows), 3):
        sat = Satrec.twoline2rv(rows[k], rows[k + 1], WGS72)
        for text in rows[k + 2].split():
            t = float(text)
            error, _, _ = sat.sgp4_tsince(t)
            print(t, error, repr(sat.am), repr(sat.em), repr(sat.im), repr(sat.Om), repr(sat.om), repr(sat.mm))


if __name__ == "__main__":
    main(sys.argv[1])
