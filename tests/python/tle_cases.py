"""Element sets shared by the tests: the SGP4 verification sets shipped with the `sgp4` package, the ISS, and
the form in which written lines are compared."""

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


def normalised(line_1):
    """Line 1 with the signs of zero exponents and of zero fields as written (either sign reads the same),
    and a blank ephemeris type as 0."""
    chars = list(line_1)
    for start in (44, 53):  # the second derivative and B* fields, columns 45-52 and 54-61
        if line_1[start + 1:start + 6] == "00000":
            chars[start + 6] = "-"
        elif line_1[start + 7] == "0":
            chars[start + 6] = "+"
    if chars[62] == " ":
        chars[62] = "0"
    return "".join(chars)
