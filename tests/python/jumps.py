"""Where SGP4's positions jump, found on the sgp4 package's positions alone, and deep-space element sets that jump.

Where a deep-space set's perturbed inclination crosses 0.2 rad, SGP4 switches the form of its lunar-solar periodic
terms and its position jumps, by 0.2 to 40 km, from one instant to the next. Below 0.2 rad, in Lyddane's form, its
node turns a whole turn at once where the mean node passes a whole turn, and the position jumps too, by kilometres
at an inclination of a few degrees.
"""

import numpy as np

from orbits import JD_OF_DAY_ZERO, reference_positions, satrec

from orvantis.elements import TLE

# Deep-space sets at epoch day 21450 whose position jumps within a month, most where their inclination comes to
# 0.2 rad: the lines, a step whose cache serves state look-ups (minutes), and a day count within a few seconds of
# one of its jumps.
JUMPING = {
    "geostationary": ("1 90009U          08266.00000000  .00000000  00000-0  00000-0 0    03",
                      "2 90009  11.4600 218.2991 0003000 154.8702  68.7702  1.00277233    09", 10.0, 21473.52059),
    "transfer": ("1 90101U          08266.00000000  .00000000  00000-0  00000-0 0    06",
                 "2 90101  11.4400 120.0000 7300000 180.0000  10.0000  2.25000000    05", 0.25, 21450.76640),
    "half-day resonant, e = 0.7": ("1 90102U          08266.00000000  .00000000  00000-0  00000-0 0    07",
                                   "2 90102  11.4700 300.0000 7000000 270.0000  40.0000  2.00580000    05", 0.5,
                                   21455.32640),
    "synchronous, e = 0.25": ("1 90103U          08266.00000000  .00000000  00000-0  00000-0 0    08",
                              "2 90103  11.4500  45.0000 2500000  90.0000 200.0000  1.00270000    03", 5.0,
                              21462.20250),
    "half-day circular": ("1 90104U          08266.00000000  .00000000  00000-0  00000-0 0    09",
                          "2 90104  11.4550 200.0000 0010000   0.0000 300.0000  2.00560000    01", 10.0,
                          21475.03650),
    "two-day, e = 0.6": ("1 90105U          08266.00000000  .00000000  00000-0  00000-0 0    00",
                         "2 90105  11.4500  75.0000 6000000 250.0000 100.0000  0.50000000    09", 2.0, 21451.96830),
    "geostationary at 5 degrees, its node passing a whole turn": (
        "1 90201U          08266.00000000  .00000000  00000-0  00000-0 0    01",
        "2 90201   5.0000 359.9990 0003000 154.8702  68.7702  1.00277233    03", 10.0, 21450.09304),
}

# A move of the position that the mean of the velocities at its ends explains to within this (km) over the scan's
# steps of 10 s; SGP4's jumps move it 0.2 km or more.
UNEXPLAINED = 0.1
SCAN_STEP = 10.0 / 86400.0  # days


def jumping(family):
    line_1, line_2, _, _ = JUMPING[family]
    return TLE.from_lines(line_1, line_2)


def jump_of(family):
    """A jump of the family's set, as sgp4_jumps finds it near the day count given with the set."""
    tle = jumping(family)
    near = JUMPING[family][3]
    (jump,) = sgp4_jumps(tle, near - 0.002, near + 0.002)
    return tle, jump


def _states(sat, days):
    days = np.asarray(days, dtype=float)
    whole = np.floor(days)
    error, r, v = sat.sgp4_array(whole + JD_OF_DAY_ZERO, days - whole)
    assert not error.any()
    return r, v


def _unexplained(sat, a, b):
    (ra, rb), (va, vb) = _states(sat, [a, b])
    return float(np.linalg.norm(rb - ra - 0.5 * (va + vb) * (b - a) * 86400.0))


def sgp4_jumps(tle, first, last):
    """The jumps of the sgp4 package's positions between two UTC day counts: pairs of day counts (before, after) a
    microsecond apart at most, in time order. A scan every 10 s finds the steps whose move the velocities do not
    explain; halving keeps the half that they explain worse."""
    sat = satrec(tle)
    days = np.append(np.arange(first, last, SCAN_STEP), last)
    r, v = _states(sat, days)
    moved = np.linalg.norm(np.diff(r, axis=0) - 0.5 * (v[1:] + v[:-1]) * np.diff(days)[:, None] * 86400.0, axis=1)
    found = []
    for k in np.nonzero(moved > UNEXPLAINED)[0]:
        a, b = float(days[k]), float(days[k + 1])
        while b - a > 1e-6 / 86400.0:
            m = a + (b - a) / 2.0
            if _unexplained(sat, a, m) >= _unexplained(sat, m, b):
                b = m
            else:
                a = m
        found.append((a, b))
    return found


def sgp4_position(tle, day):
    return reference_positions(tle, [day])[0]
