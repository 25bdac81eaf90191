"""Element sets built to meet on any orbit family, and the minima of their distances by a dense scan with the
sgp4 package.

A set is solved to pass a point at an instant (`through`, `meeting`), or to fly abreast of another set
(`alongside`); its lines are rounded, so it lands within metres of the point (some 100 m at an eccentric
perigee, where a mean anomaly's last digit moves it most), and the scan measures where it truly is."""

import math

import numpy as np

from crossing_pairs import SAMPLE, Pair, Separation, local_minima, states
from orbits import START, leo
from orvantis.elements import TLE

MU = 398600.8                    # km^3/s^2, WGS-72
SECOND = 1.0 / 86400.0           # day
EDGE = 2.0 * SECOND              # a minimum nearer than this to an end of the window is not inside it
TOLERANCE = 0.010                # km: a reported distance is the model's minimum within 10 m


def element_set(name, a, e, i, raan, argp, m, b_star=0.0, norad_id=90000):
    """A MeanKozaiGP element set at START named `name`, read back from its own lines so that the system and the
    sgp4 package propagate the same rounded elements."""
    return TLE.from_lines(name, *leo(name, a, e, i, raan, argp, m, norad_id=norad_id, b_star=b_star).lines)


def elements_of(tle):
    """(a km, e, i, raan, argp, m degrees) of an element set."""
    return [tle.semi_major_axis, tle.eccentricity, tle.inclination, tle.raan, tle.argument_of_perigee,
            tle.mean_anomaly]


def _unit(v):
    return v / np.linalg.norm(v)


def _first_guess(e, i, argp, point, days, ascending):
    """Semi-major axis (km), node and mean anomaly at START (degrees) of the two-body orbit of eccentricity e,
    inclination i and argument of perigee argp that passes `point` at `days`, northwards or southwards."""
    r = np.linalg.norm(point)
    i = math.radians(i)
    u = math.asin(max(-1.0, min(1.0, point[2] / r / math.sin(i))))  # argument of latitude
    if not ascending:
        u = math.pi - u
    raan = math.atan2(point[1], point[0]) - math.atan2(math.cos(i) * math.sin(u), math.cos(u))
    nu = u - math.radians(argp)
    a = r * (1.0 + e * math.cos(nu)) / (1.0 - e * e)
    big_e = 2.0 * math.atan(math.sqrt((1.0 - e) / (1.0 + e)) * math.tan(nu / 2.0))
    mean = big_e - e * math.sin(big_e) - math.sqrt(MU / a ** 3) * (days - START) * 86400.0
    return a, math.degrees(raan) % 360.0, math.degrees(mean) % 360.0


def through(name, e, i, point, days, ascending=True, argp=0.0, b_star=0.0, norad_id=90000):
    """An element set of eccentricity e, inclination i and argument of perigee argp (degrees) whose SGP4
    position at the UTC day count `days` is `point` (TEME, km) up to the rounding of its lines, passed
    northwards (ascending) or southwards: semi-major axis, node and mean anomaly solved by Newton's method from a
    two-body guess."""
    steps = np.array([0.01, 0.001, 0.001])  # km, degrees, degrees

    def position(x):
        tle = element_set(name, x[0], e, i, x[1] % 360.0, argp, x[2] % 360.0, b_star, norad_id)
        return tle, states(tle, days)[0][0]

    x = np.array(_first_guess(e, i, argp, point, days, ascending))
    tle, r = position(x)
    for _ in range(12):
        miss = point - r
        if np.linalg.norm(miss) < 0.001:
            break
        jacobian = np.column_stack([(position(x + np.eye(3)[k] * steps[k])[1] - r) / steps[k] for k in range(3)])
        x = x + np.linalg.solve(jacobian, miss)
        tle, r = position(x)
    return tle


def meeting(name, primary, days, e, i, miss, angle=0.0, ascending=True, argp=0.0, norad_id=90000):
    """An element set (as `through`) that passes the primary's position at `days` `miss` km away across their
    relative velocity: `angle` degrees from the primary's radius towards the relative velocity's cross product
    with it."""
    (p,), (v,) = states(primary, days)
    first = through(name, e, i, p, days, ascending, argp, norad_id=norad_id)
    (w,) = states(first, days)[1]
    relative = _unit(v - w)
    radial = _unit(p - relative * np.dot(p, relative))
    other = np.cross(relative, radial)
    offset = miss * (math.cos(math.radians(angle)) * radial + math.sin(math.radians(angle)) * other)
    return through(name, e, i, p + offset, days, ascending, argp, norad_id=norad_id)


def alongside(name, primary, days, changes, norad_id=90000):
    """The primary's elements changed by `changes` (added to a, e, i, raan, argp), with the mean anomaly
    solved so that the set is abreast of the primary at `days`: no separation along the primary's velocity."""
    x = [p + c for p, c in zip(elements_of(primary), list(changes) + [0.0])]
    (p,), (v,) = states(primary, days)
    along = _unit(v)

    def ahead(m):
        tle = element_set(name, *x[:5], m % 360.0, norad_id=norad_id)
        return tle, float(np.dot(states(tle, days)[0][0] - p, along))

    m, step = x[5], 1e-3
    tle, s = ahead(m)
    for _ in range(20):
        if abs(s) < 0.005:
            break
        m -= s * step / (ahead(m + step)[1] - s)
        tle, s = ahead(m)
    return tle


def passage(tle, start, end, where):
    """A 10-second sample in the middle half of the window at which the set is nearest its perigee
    (`where` "perigee"), its apogee ("apogee") or a radius (km)."""
    t = np.arange(start + 0.25 * (end - start), end - 0.25 * (end - start), SAMPLE)
    r = np.linalg.norm(states(tle, t)[0], axis=1)
    k = {"perigee": np.argmin(r), "apogee": np.argmax(r)}.get(where)
    return float(t[np.argmin(np.abs(r - where)) if k is None else k])


class Minima:
    """The local minima of a pair's distance inside a window, refined: their UTC day counts and distances (km).
    Those nearer than two seconds to an end of the window are not inside it: a distance still falling at an end
    ends the scan's samples with a minimum there."""

    def __init__(self, separation, days, distances, start, end):
        self.separation = separation
        inside = (days > start + EDGE) & (days < end - EDGE)
        self.days, self.distances = days[inside], distances[inside]

    def closest(self):
        """(day count, distance) of the smallest minimum inside the window, or None."""
        if len(self.days) == 0:
            return None
        k = int(np.argmin(self.distances))
        return float(self.days[k]), float(self.distances[k])


def minima(tles, start, end):
    """{(i, j): Minima} for every pair i < j of the element sets over the window between the UTC day counts
    start and end: their distances every 10 seconds, each local minimum refined by golden sections. Ten seconds
    do on every family: the samples beside a minimum bracket it however fast the crossing, and two minima of a
    pair lie minutes apart (a scan every second finds the same minima)."""
    times = np.append(np.arange(start, end, SAMPLE), end)
    positions = [states(tle, times)[0] for tle in tles]
    found = {}
    for i in range(len(tles)):
        for j in range(i + 1, len(tles)):
            separation = Separation(Pair(tles[i], tles[j], start, end, ""))
            d = np.linalg.norm(positions[i] - positions[j], axis=1)
            found[i, j] = Minima(separation, *local_minima(separation, times, d), start, end)
    return found


def flat_span(separation, days, distance, rise):
    """(before, after): how long (days) the distance stays within `rise` km of its minimum `distance` at
    `days` on either side, by doubling and then halving."""
    spans = []
    for sign in (-1.0, 1.0):
        low, high = 0.0, 1e-3 * SECOND
        while separation(days + sign * high)[0] < distance + rise:
            low, high = high, 2.0 * high
        for _ in range(40):
            middle = (low + high) / 2.0
            low, high = (middle, high) if separation(days + sign * middle)[0] < distance + rise else (low, middle)
        spans.append(low)
    return tuple(spans)


def relative_speed(first, second, days):
    """|v1 - v2| (km/s) at a UTC day count, by the sgp4 package."""
    return float(np.linalg.norm(states(first, days)[1][0] - states(second, days)[1][0]))


def judged(approaches, tles, found, threshold, start, end):
    """What is wrong with the reported approaches {(i, j): approach} of a set of pairs against the model's
    minima inside the window: [] if nothing. A pair whose closest minimum lies within 10 m of the threshold may
    be reported or not."""
    faults = []
    for pair, pair_minima in found.items():
        names = "%s-%s" % (tles[pair[0]].name, tles[pair[1]].name)
        closest = pair_minima.closest()
        approach = approaches.get(pair)
        if approach is None:
            if closest is not None and closest[1] < threshold - TOLERANCE:
                faults.append("%s: the minimum of %.4f km is not reported" % (names, closest[1]))
            continue
        days, distance = approach.epoch.days_since_1950, approach.distance
        if closest is None or closest[1] >= threshold + TOLERANCE:
            faults.append("%s: reported at %.4f km, no minimum below %.3f km" % (names, distance,
                                                                               threshold + TOLERANCE))
        elif abs(distance - closest[1]) > TOLERANCE:
            faults.append("%s: reported at %.4f km, the minimum is %.4f km" % (names, distance, closest[1]))
        if not start <= days <= end:
            faults.append("%s: reported outside the window" % names)
        elif abs(pair_minima.separation(days)[0] - distance) > TOLERANCE:
            faults.append("%s: reported at %.4f km, the model's distance at its instant is %.4f km"
                          % (names, distance, pair_minima.separation(days)[0]))
    return faults
