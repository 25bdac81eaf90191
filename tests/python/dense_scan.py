"""The closest approaches of every pair of a catalogue by a dense direct SGP4 scan with the sgp4 package,
independent of the project's search: every satellite every `step` seconds, the pairs near one another at a
sample found through a grid of cells, the relative motion around each sample taken as linear to find the pairs
that may come within reach, and those refined with SGP4 every second and then linearly.

Two satellites approach each other at most at the sum of their speeds, which the scan bounds by twice the
largest speed sampled (head-on) plus what gravity can add to a speed in half a step: so it holds for every
orbit family, near-circular low orbits (some 16 km/s head-on) as well as eccentric perigees (a transfer orbit's
10 km/s against a low orbit's 7.8 km/s, nearly 22 km/s at the most)."""

import math

import numpy as np
from sgp4.api import WGS72, Satrec, SatrecArray

JD_OF_DAY_ZERO = 2433281.5  # Julian date of day count 0
LARGEST_ACCELERATION = 0.01  # km/s^2, more than gravity anywhere above the surface
LINEAR_SLACK = 1.0  # km: what the relative acceleration adds over half a step to the linear estimate
SAMPLES_PER_BLOCK = 60
EARTH_RADIUS = 6378.135  # km, WGS-72


class Approach:
    """The true minimum of a pair: its UTC day count, its distance (km) and whether it is a local minimum
    inside the window rather than a distance still falling at an end."""

    def __init__(self, days, distance, inside):
        self.days, self.distance, self.inside = days, distance, inside


def _split(days):
    whole = np.floor(days)
    return whole + JD_OF_DAY_ZERO, days - whole


def _near_pairs(positions, reach):
    """Index pairs (i < j) of the rows of `positions` (samples x satellites x 3) closer than `reach`, with
    their sample index: a grid of cells `reach` wide, each cell against itself and 13 of the 26 around it (the
    other 13 see it from their side)."""
    samples, count, _ = positions.shape
    points = positions.reshape(-1, 3)
    cells = np.floor(points / reach).astype(np.int64)
    cells -= cells.min(axis=0) - 1
    span = cells.max(axis=0) + 2
    sample = np.repeat(np.arange(samples, dtype=np.int64), count)
    keys = ((sample * span[0] + cells[:, 0]) * span[1] + cells[:, 1]) * span[2] + cells[:, 2]
    order = np.argsort(keys, kind="stable")
    keys, points = keys[order], points[order]
    found_first, found_second = [], []
    offsets = np.stack(np.meshgrid([-1, 0, 1], [-1, 0, 1], [-1, 0, 1], indexing="ij"), -1).reshape(-1, 3)[13:]
    for offset in offsets:
        shift = (offset[0] * span[1] + offset[1]) * span[2] + offset[2]
        lo = np.arange(1, len(keys) + 1) if shift == 0 else np.searchsorted(keys, keys + shift, "left")
        hi = np.searchsorted(keys, keys + shift, "right")
        counts = hi - lo
        first = np.repeat(np.arange(len(points)), counts)
        second = np.arange(len(first)) + np.repeat(lo - np.cumsum(counts) + counts, counts)
        d = points[first] - points[second]
        close = np.einsum("ij,ij->i", d, d) < reach * reach
        found_first.append(order[first[close]])
        found_second.append(order[second[close]])
    first, second = np.concatenate(found_first), np.concatenate(found_second)
    i, j = np.minimum(first % count, second % count), np.maximum(first % count, second % count)
    return first // count, i, j


def _refine(a, b, days, step, start, end):
    """The smallest distance of satellites a and b within a step of day count `days`, by SGP4 every second
    and then linearly from the best second, within the window."""
    seconds = np.arange(-step, step + 1.0)
    t = np.clip(days + seconds / 86400.0, start, end)
    jd, fr = _split(t)
    _, ra, va = a.sgp4_array(jd, fr)
    _, rb, vb = b.sgp4_array(jd, fr)
    dr, dv = ra - rb, va - vb
    k = int(np.argmin(np.linalg.norm(dr, axis=1)))
    speed = float(dv[k] @ dv[k])
    s = 0.0 if speed < 1e-12 else float(np.clip(-(dr[k] @ dv[k]) / speed, -1.0, 1.0))
    found = t[k] + s / 86400.0
    if not start <= found <= end:
        s, found = 0.0, t[k]
    return found, float(np.linalg.norm(dr[k] + dv[k] * s))


def closest_approaches(lines, start, end, reach, step=30.0):
    """{(i, j): Approach} for every pair i < j of the element sets (pairs of TLE lines) whose distance comes
    below `reach` km between the UTC day counts start and end: the smallest of its minima. A minimum that lies
    within two seconds of an end of the window is not inside it."""
    satrecs = [Satrec.twoline2rv(l1, l2, WGS72) for l1, l2 in lines]
    array = SatrecArray(satrecs)
    grid = np.arange(start, end, step / 86400.0)
    grid = np.append(grid, end)
    best = {}
    for block in range(0, len(grid), SAMPLES_PER_BLOCK):
        days = grid[block:block + SAMPLES_PER_BLOCK]
        error, r, v = array.sgp4(*_split(days))
        if error.any():
            raise ValueError("the sgp4 package fails on a generated element set")
        r, v = r.transpose(1, 0, 2), v.transpose(1, 0, 2)  # samples x satellites x 3
        # Within half a step of a sample two satellites close in at most head-on at twice the largest speed.
        fastest = float(np.sqrt(np.einsum("...i,...i->...", v, v).max())) + LARGEST_ACCELERATION * step / 2.0
        sample, i, j = _near_pairs(r, reach + LINEAR_SLACK + 2.0 * fastest * step / 2.0)
        dr, dv = r[sample, i] - r[sample, j], v[sample, i] - v[sample, j]
        speed = np.maximum(np.einsum("ij,ij->i", dv, dv), 1e-12)
        s = np.clip(-np.einsum("ij,ij->i", dr, dv) / speed, -step / 2.0, step / 2.0)
        linear = np.linalg.norm(dr + dv * s[:, None], axis=1)
        # Of each pair's samples in the block, the one of the smallest estimate.
        keep = np.nonzero(linear < reach + LINEAR_SLACK)[0]
        keep = keep[np.lexsort((linear[keep], j[keep], i[keep]))]
        first = np.ones(len(keep), dtype=bool)
        first[1:] = (i[keep][1:] != i[keep][:-1]) | (j[keep][1:] != j[keep][:-1])
        for k in keep[first]:
            pair = (int(i[k]), int(j[k]))
            known = best.get(pair)
            if known is not None and linear[k] > known.distance + LINEAR_SLACK:
                continue
            days_found, distance = _refine(satrecs[pair[0]], satrecs[pair[1]], float(days[sample[k]]), step,
                                           start, end)
            if distance >= reach:
                continue
            inside = start + 2.0 / 86400.0 < days_found < end - 2.0 / 86400.0
            known = best.get(pair)
            if known is None or distance < known.distance:
                best[pair] = Approach(days_found, distance, inside)
    return best


def generated_catalogue(count, seed, deep_space=0):
    """Element sets (a, e, i, raan, argp, m) of `count` generated satellites: low orbits in the crowded shells
    of today's catalogue (altitudes 400 to 1,200 km at random, sun-synchronous, a 30 km shell at 53 degrees,
    near-polar), then `deep_space` semi-synchronous ones (12 h, deep space for SGP4) in planes a few degrees
    apart that cross one another, phased within a degree, so that some pass one another every day."""
    rng = np.random.default_rng(seed)
    elements = []
    for k in range(count - deep_space):
        kind = k % 20
        if kind < 9:
            altitude, inclination = 400.0 + 800.0 * rng.random(), math.degrees(math.acos(1.0 - 2.0 * rng.random()))
            eccentricity = 0.005 * rng.random()
        elif kind < 14:
            altitude = 500.0 + 400.0 * rng.random()
            inclination, eccentricity = 97.4 + altitude / 1000.0, 0.002 * rng.random()
        elif kind < 18:
            altitude, inclination = 540.0 + 30.0 * rng.random(), 53.0 + 0.2 * rng.random()
            eccentricity = 0.0005 * rng.random()
        else:
            altitude, inclination = 700.0 + 400.0 * rng.random(), 80.0 + 10.0 * rng.random()
            eccentricity = 0.002 * rng.random()
        angles = 360.0 * rng.random(), 360.0 * rng.random(), 360.0 * rng.random()
        elements.append((EARTH_RADIUS + altitude, eccentricity, inclination, *angles))
    for _ in range(deep_space):
        latitude_argument, argp = 1.0 * rng.random(), 360.0 * rng.random()
        elements.append((26560.0 + 20.0 * (rng.random() - 0.5), 0.005 * rng.random(), 54.0 + 2.0 * rng.random(),
                         4.0 * rng.random(), argp, (latitude_argument - argp) % 360.0))
    return elements


def mixed_catalogue(count, seed):
    """Element sets (a, e, i, raan, argp, m) of `count` generated satellites shaped like today's catalogue: nine
    tenths in the low shells of `generated_catalogue`, then a tenth beyond them: navigation constellations in
    medium orbits, geostationary slots (a few satellites co-located in each), transfer orbits with perigees low
    among the shells, Molniya orbits and highly eccentric ones."""
    rng = np.random.default_rng(seed)
    elements = generated_catalogue(count - count // 10, seed)
    beyond = count // 10
    navigation = [(26560.0, 55.0), (29600.0, 56.0), (25510.0, 64.8)]  # a km, inclination: three constellations
    for k in range(beyond):
        kind = k % 20
        angles = 360.0 * rng.random(), 360.0 * rng.random(), 360.0 * rng.random()
        if kind < 5:
            a, inclination = navigation[k % 3]
            plane = rng.integers(6)
            elements.append((a + 2.0 * (rng.random() - 0.5), 0.01 * rng.random(), inclination + rng.random() - 0.5,
                             60.0 * plane + rng.random(), angles[1], angles[2]))
        elif kind < 11:
            # Slots a tenth of a degree apart in mean longitude over a quarter of the arc, so that a few
            # satellites share a slot, each within a hundredth of a degree of it.
            slot = 0.1 * rng.integers(900)
            inclination = 0.1 * rng.random() if rng.random() < 0.7 else 15.0 * rng.random()
            elements.append((42164.2 + 2.0 * (rng.random() - 0.5), 0.0005 * rng.random(), inclination, angles[0],
                             angles[1], (slot + 0.02 * (rng.random() - 0.5) - angles[0] - angles[1]) % 360.0))
        elif kind < 15:
            perigee, apogee = 200.0 + 400.0 * rng.random(), 35000.0 + 1500.0 * rng.random()
            inclination = [6.0, 28.5, 51.6][k % 3] + 2.0 * (rng.random() - 0.5)
            elements.append(((2 * EARTH_RADIUS + perigee + apogee) / 2.0,
                             (apogee - perigee) / (2 * EARTH_RADIUS + perigee + apogee), inclination, *angles))
        elif kind < 17:
            elements.append((26560.0 + 40.0 * (rng.random() - 0.5), 0.68 + 0.06 * rng.random(),
                             63.4 + rng.random() - 0.5, angles[0], 270.0 + 20.0 * (rng.random() - 0.5), angles[2]))
        else:
            perigee, apogee = 300.0 + 1700.0 * rng.random(), 40000.0 + 110000.0 * rng.random()
            elements.append(((2 * EARTH_RADIUS + perigee + apogee) / 2.0,
                             (apogee - perigee) / (2 * EARTH_RADIUS + perigee + apogee), 30.0 + 40.0 * rng.random(),
                             *angles))
    return elements


GEOSTATIONARY_A = 42164.2  # km


def geostationary(a, e_vector, i_vector, longitude):
    """(a, e, i, raan, argp, m) of a near-geostationary orbit of semi-major axis a (km) from its eccentricity vector
    (e cos w, e sin w), w the longitude of perigee, its inclination vector (i sin raan, -i cos raan) in degrees and
    its mean longitude (degrees)."""
    e, i = math.hypot(*e_vector), math.hypot(*i_vector)
    raan = math.degrees(math.atan2(i_vector[0], -i_vector[1])) % 360.0
    perigee = math.degrees(math.atan2(e_vector[1], e_vector[0]))
    return a, e, i, raan, (perigee - raan) % 360.0, (longitude - perigee) % 360.0


def _turned(rng, size):
    """A vector of length `size` in a random direction."""
    angle = 2.0 * math.pi * rng.random()
    return np.array([size * math.cos(angle), size * math.sin(angle)])


def slot(rng, count, longitude):
    """Element sets (a, e, i, raan, argp, m) of `count` satellites sharing the slot at `longitude` (degrees), as
    co-located satellites are kept apart: eccentricity vectors up to 3e-4 apart (some 13 km radially), inclination
    vectors up to 0.04 degrees apart (30 km across the track), mean longitudes up to 0.03 degrees apart and
    semi-major axes up to 0.3 km apart (a drift of some 3 km a day), around a slot's own eccentricity (up to 4e-4)
    and inclination (up to 0.1 degrees)."""
    e_vector = _turned(rng, 4e-4 * rng.random())
    i_vector = _turned(rng, 0.1 * rng.random())
    return [geostationary(GEOSTATIONARY_A + rng.uniform(-0.15, 0.15), e_vector + _turned(rng, rng.uniform(0.0, 1.5e-4)),
                          i_vector + _turned(rng, rng.uniform(0.0, 0.02)), longitude + rng.uniform(-0.015, 0.015))
            for _ in range(count)]


def geostationary_belt(count, seed):
    """Element sets (a, e, i, raan, argp, m) of `count` satellites shaped like the geostationary belt: seven tenths
    kept in slots at random longitudes, two to six satellites in each (`slot`; the last may hold one), and the rest
    drifting through them, no longer kept: inclinations up to 15 degrees, semi-major axes up to 100 km off (a drift
    of up to 1.3 degrees a day), eccentricities up to 0.002."""
    rng = np.random.default_rng(seed)
    elements = []
    kept = count * 7 // 10
    while len(elements) < kept:
        elements += slot(rng, min(int(rng.integers(2, 7)), kept - len(elements)), 360.0 * rng.random())
    while len(elements) < count:
        elements.append(geostationary(GEOSTATIONARY_A + rng.uniform(-100.0, 100.0), _turned(rng, 0.002 * rng.random()),
                                      _turned(rng, 15.0 * rng.random()), 360.0 * rng.random()))
    return elements
