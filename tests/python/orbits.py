"""Element sets and the sgp4 package as a reference propagator for the tests."""

import math

import numpy as np
from sgp4.api import WGS72, Satrec

from orvantis.elements import TLE, KeplerianElements, KeplerianState
from orvantis.enums import KeplerianType, ReferenceFrame, TimeSystem
from orvantis.propagation import ForceProperties, b_star_to_drag_coefficient
from orvantis.time import Epoch

ISS_1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927"
ISS_2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537"
JD_OF_DAY_ZERO = 2433281.5  # Julian date of day count 0
START = 21450.0  # 2008-09-22, a day after the ISS element set's epoch


def iss():
    return TLE.from_lines(ISS_1, ISS_2)


def epoch(days, system=TimeSystem.UTC):
    return Epoch.from_days_since_1950(days, system)


def leo(name, a, e, i, raan, argp, m, norad_id=90000, b_star=0.0):
    """A MeanKozaiGP element set at START, drag-free unless given a B* (1/earth radii)."""
    state = KeplerianState(epoch(START), KeplerianElements(a, e, i, raan, argp, m), ReferenceFrame.TEME,
                           KeplerianType.MeanKozaiGP)
    forces = ForceProperties(0.0, 1.0, b_star_to_drag_coefficient(b_star), 1.0, 1.0, 0.0, 0.0)
    return TLE.from_elements(state, norad_id, name, None, None, forces)


def satrec(tle):
    line_1, line_2 = tle.lines
    return Satrec.twoline2rv(line_1, line_2, WGS72)


def reference_positions(tle, days):
    """TEME positions (km) by the sgp4 package at UTC day counts."""
    days = np.asarray(days, dtype=float)
    whole = np.floor(days)
    error, r, _ = satrec(tle).sgp4_array(whole + JD_OF_DAY_ZERO, days - whole)
    assert not error.any()
    return r


def xyz(vector):
    return np.array([vector.x, vector.y, vector.z])


def distance(a, b):
    return float(np.linalg.norm(xyz(a) - xyz(b)))


def seconds(days):
    return days * 86400.0


def isclose_days(a, b, tolerance_seconds):
    return math.isclose(a * 86400.0, b * 86400.0, abs_tol=tolerance_seconds)
