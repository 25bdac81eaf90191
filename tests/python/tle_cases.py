"""The SGP4 verification element sets shipped with the `sgp4` package."""

import os

import sgp4


def verification_sets():
    """(line 1, line 2, start, stop, step) of every set, lines cut to 69 columns."""
    path = os.path.join(os.path.dirname(sgp4.__file__), "SGP4-VER.TLE")
    lines = [line for line in open(path).read().splitlines() if line[:2] in ("1 ", "2 ")]
    sets = []
    for first, second in zip(lines[::2], lines[1::2]):
        start, stop, step = (float(x) for x in second[69:].split())
        sets.append((first[:69], second[:69], start, stop, step))
    return sets


ISS = ("1 25544U 98067A   24137.39583333  .00016717  00000-0  10270-3 0  9005",
       "2 25544  51.6400 208.9163 0006317  69.9862  25.2906 15.50000000000000")
