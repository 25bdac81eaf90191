"""Crossing LEO pairs and their true closest approach by a dense direct scan with the sgp4 package."""

from dataclasses import dataclass

import numpy as np

from orbits import JD_OF_DAY_ZERO, START, leo, satrec
from orvantis.elements import TLE

EARTH_RADIUS = 6378.135          # km, WGS-72
MINUTE = 1.0 / 1440.0            # day
SAMPLE = 10.0 / 86400.0          # day: the coarse scan, short against the half revolution between minima
GOLDEN = (np.sqrt(5.0) - 1.0) / 2.0
REFINEMENTS = 60                 # golden-section steps: 20 s shrink below a microsecond


@dataclass
class Pair:
    first: TLE
    second: TLE
    start: float                 # UTC day counts of the window
    end: float
    kind: str                    # "drifting", "phased" or "phased at the end"


@dataclass
class Minimum:
    days: float
    distance: float
    inside: bool                 # a minimum inside the window, not the distance at one of its edges


def states(tle, days):
    """TEME positions and velocities at UTC day counts, by the sgp4 package."""
    days = np.atleast_1d(np.asarray(days, dtype=float))
    whole = np.floor(days)
    error, r, v = satrec(tle).sgp4_array(whole + JD_OF_DAY_ZERO, days - whole)
    assert not error.any()
    return r, v


class Separation:
    """Distance (km) between the two element sets of a pair at UTC day counts."""

    def __init__(self, pair):
        self._tles = pair.first, pair.second

    def __call__(self, days):
        (first, _), (second, _) = (states(tle, days) for tle in self._tles)
        return np.linalg.norm(first - second, axis=-1)


def _unit(v):
    return v / np.linalg.norm(v, axis=-1, keepdims=True)


def _plane_crossing(first, second, after):
    """The first instant after `after` at which `first` passes through the orbital plane of `second`."""
    times = after + np.arange(0.0, 120.0, 0.5) * MINUTE
    r1, _ = states(first, times)
    r2, v2 = states(second, times)
    side = np.einsum("ij,ij->i", r1, _unit(np.cross(r2, v2)))
    k = int(np.flatnonzero(np.sign(side[1:]) != np.sign(side[:-1]))[0])
    low, high = times[k], times[k + 1]
    for _ in range(40):
        middle = (low + high) / 2.0
        r1, _ = states(first, middle)
        r2, v2 = states(second, middle)
        if np.sign(np.dot(r1[0], _unit(np.cross(r2[0], v2[0])))) == np.sign(side[k]):
            low = middle
        else:
            high = middle
    return (low + high) / 2.0


def _crossing(rng, name, first, elements, miss):
    """`elements` with the mean anomaly chosen so that the satellite trails `first` by `miss` km along its
    own track when `first` passes through its plane, some days after the elements' epoch."""
    second = TLE.from_lines(*leo(name, *elements).lines)
    t = _plane_crossing(first, second, START + rng.uniform(0.5, 3.5))
    for _ in range(3):
        r1, _ = states(first, t)
        r2, v2 = states(second, t)
        h = _unit(np.cross(r2[0], v2[0]))
        ahead = np.degrees(np.arctan2(np.dot(np.cross(r2[0], r1[0]), h), np.dot(r2[0], r1[0])))
        elements[5] = (elements[5] + ahead - np.degrees(miss / np.linalg.norm(r2[0]))) % 360.0
        second = TLE.from_lines(*leo(name, *elements).lines)
    return second, t


def crossing_pairs(count, seed, shortest=1.0, longest=3.0):
    """Near-circular orbits in one altitude band between 400 and 1,200 km, in different planes, over windows
    of `shortest` to `longest` days, not a whole number of 10-minute steps. Half of the pairs are phased to
    pass within 100 km of each other where the first crosses the second's plane, some of those within ten
    minutes of the window's end; the other half drift at random phases."""
    rng = np.random.default_rng(seed)

    def elements(band):
        return [EARTH_RADIUS + band + rng.uniform(-10.0, 10.0), rng.uniform(0.0, 0.001), rng.uniform(20.0, 100.0),
                rng.uniform(0.0, 360.0), rng.uniform(0.0, 360.0), rng.uniform(0.0, 360.0)]

    pairs = []
    for k in range(count):
        band = rng.uniform(400.0, 1200.0)
        first = TLE.from_lines(*leo(f"P{k}", *elements(band)).lines)  # both propagators read the same lines
        span = rng.uniform(shortest, longest)
        if k % 2:
            kind = "drifting"
            second = TLE.from_lines(*leo(f"S{k}", *elements(band)).lines)
            start = START + rng.uniform(0.0, 1.0)
        else:
            second, crossing = _crossing(rng, f"S{k}", first, elements(band), rng.uniform(-100.0, 100.0))
            if k % 6 == 0:
                kind = "phased at the end"
                start = crossing + rng.uniform(-10.0, 10.0) * MINUTE - span
            else:
                kind = "phased"
                start = crossing - rng.uniform(0.02, 0.98) * span
        pairs.append(Pair(first, second, start, start + span, kind))
    return pairs


def local_minima(separation, times, d):
    """Every local minimum of the distances d (km) sampled at the UTC day counts `times`, apart from the ends,
    refined by golden sections between its neighbours: (day counts, distances)."""
    i = np.flatnonzero((d[1:-1] <= d[:-2]) & (d[1:-1] < d[2:])) + 1
    if len(i) == 0:
        return np.empty(0), np.empty(0)
    low, high = times[i - 1], times[i + 1]
    left, right = high - GOLDEN * (high - low), low + GOLDEN * (high - low)
    d_left, d_right = separation(left), separation(right)
    for _ in range(REFINEMENTS):
        keep = d_left < d_right  # the minimum lies in [low, right]
        low, high = np.where(keep, low, left), np.where(keep, right, high)
        inner, d_inner = np.where(keep, left, right), np.where(keep, d_left, d_right)
        probe = np.where(keep, high - GOLDEN * (high - low), low + GOLDEN * (high - low))
        d_probe = separation(probe)
        left, right = np.where(keep, probe, inner), np.where(keep, inner, probe)
        d_left, d_right = np.where(keep, d_probe, d_inner), np.where(keep, d_inner, d_probe)
    centres = (low + high) / 2.0
    return centres, separation(centres)


def true_minimum(pair, separation=None):
    """The smallest distance over the window: every local minimum of a 10-second scan refined by golden
    sections between its neighbours, against the distances at both edges."""
    separation = separation or Separation(pair)
    times = np.append(np.arange(pair.start, pair.end, SAMPLE), pair.end)
    d = separation(times)
    edge = Minimum(pair.start, d[0], False) if d[0] <= d[-1] else Minimum(pair.end, d[-1], False)
    centres, distances = local_minima(separation, times, d)
    if len(centres) == 0:
        return edge
    best = int(np.argmin(distances))
    if distances[best] < edge.distance:
        return Minimum(float(centres[best]), float(distances[best]), True)
    return edge
