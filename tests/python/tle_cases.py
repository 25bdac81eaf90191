"""Element sets shared by the tests: the SGP4 verification sets shipped with the `sgp4` package, the README's set,
the ISS, the form in which written lines are compared, and the `sgp4` package's reading of a set as the oracle of
ours."""

import math
import os

import pytest
import sgp4
from sgp4.api import Satrec, WGS72

from orbits import ISS_1, ISS_2, JD_OF_DAY_ZERO
from orvantis.enums import KeplerianType


def verification_sets():
    """(line 1, line 2, start, stop, step) of every set, lines cut to 69 columns."""
    path = os.path.join(os.path.dirname(sgp4.__file__), "SGP4-VER.TLE")
    lines = [line for line in open(path).read().splitlines() if line[:2] in ("1 ", "2 ")]
    sets = []
    for first, second in zip(lines[::2], lines[1::2]):
        start, stop, step = (float(x) for x in second[69:].split())
        sets.append((first[:69], second[:69], start, stop, step))
    return sets


# The set of the README and the quickstart.
README_SET = (ISS_1, ISS_2)

ISS = ("1 25544U 98067A   24137.39583333  .00016717  00000-0  10270-3 0  9005",
       "2 25544  51.6400 208.9163 0006317  69.9862  25.2906 15.50000000000000")

# A deep-space set of the verification sets, another satellite beside the ISS.
DEEP_SPACE = ("1 04632U 70093B   04031.91070959 -.00000084  00000-0  10000-3 0  9955",
              "2 04632  11.4628 273.1101 1450506 207.6000 143.9350  1.20231981 44145")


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


def assert_reads_as_sgp4(tle, line_1, line_2):
    """The fields of `tle`, read from the two lines, are those that the `sgp4` package reads from them: to the bit
    where both keep the value of the lines, to the rounding of the conversions otherwise (the epoch, the mean
    motion that comes back from the Brouwer value, the package's radians per minute)."""
    satrec = Satrec.twoline2rv(line_1, line_2, WGS72)
    assert (tle.norad_id, tle.classification.value, tle.designator) == (
        satrec.satnum, satrec.classification, satrec.intldesg)
    # Both add the day of the year to the year's start, in their own order.
    epoch = tle.epoch.days_since_1950
    assert abs(epoch - ((satrec.jdsatepoch - JD_OF_DAY_ZERO) + satrec.jdsatepochF)) <= math.ulp(epoch)
    assert [math.radians(x) for x in (tle.inclination, tle.raan, tle.argument_of_perigee, tle.mean_anomaly)] == [
        satrec.inclo, satrec.nodeo, satrec.argpo, satrec.mo]
    assert tle.eccentricity == satrec.ecco
    rev_per_day = 1440.0 / (2.0 * math.pi)  # revolutions a day in one radian a minute
    assert tle.mean_motion == pytest.approx(satrec.no_kozai * rev_per_day, rel=1e-14)
    # Type 4 keeps its AGOM and B-term in the columns of the second derivative and of B*.
    xp = tle.type == KeplerianType.MeanBrouwerXP
    assert (tle.b_term if xp else tle.b_star) == pytest.approx(satrec.bstar, rel=1e-14)
    assert (tle.agom if xp else tle.mean_motion_dot_dot) == pytest.approx(
        satrec.nddot * rev_per_day * 1440.0 ** 2, rel=1e-14)
    assert tle.mean_motion_dot == pytest.approx(satrec.ndot * rev_per_day * 1440.0, rel=1e-14)
