"""Close approaches beside SGP4's jumps: where a deep-space set's position jumps, the tables bridge the jump with one
cubic, kilometres from the model, and a pair's closest approach near it is the model's. Against a dense scan of the
sgp4 package's positions that splits at the jumps, through the satellite's call and the constellation reports."""


import numpy as np
import pytest

from crossing_pairs import GOLDEN, MINUTE, REFINEMENTS, SAMPLE, Pair, Separation, local_minima
from encounters import EDGE, SECOND, TOLERANCE, alongside, meeting, relative_speed
from jumps import JUMPING, jump_of, sgp4_jumps
from orvantis.elements import TLE
from screening_calls import CALLS as PAIR_CALLS

HALF_DAY = 0.5
HOUR = 60.0 * MINUTE
WIDE = 50.0                      # km: a threshold above every pair's distance near the jump
NEAR = 0.015                     # km: thresholds this far above and below the closest minimum
BESIDE = 0.005                   # km: and these, within the tolerance of it


class JumpMinima:
    """The minima of a pair's distance by the sgp4 package between two UTC day counts: on each stretch between the
    jumps of either set (sgp4_jumps) the local minima of a scan every 10 s, refined by golden sections between their
    neighbours, and on the 10 s beside each side of a jump the least distance there by golden sections: a minimum
    beside the jump where it lies inside them, and the jump's own where it lies at the jump's instant on its side of
    smaller distance (the distance rising away from it)."""

    def __init__(self, first, second, start, end):
        self.separation = Separation(Pair(first, second, start, end, ""))
        self.jumps = sorted(sgp4_jumps(first, start, end) + sgp4_jumps(second, start, end))
        self.days, self.distances = [], []
        edges = [start] + [x for jump in self.jumps for x in jump] + [end]
        for low, high in zip(edges[::2], edges[1::2]):
            self._stretch(low, high)
        for before, after in self.jumps:
            left, right = self.separation([before, after])
            for side, far, own in ((before, max(before - SAMPLE, start), left),
                                   (after, min(after + SAMPLE, end), right)):
                days, least = self._golden(side, far)
                if abs(days - far) <= 1e-3 * SECOND:
                    continue  # still falling there, as the scan of the stretch sees
                if abs(days - side) > 1e-3 * SECOND:
                    self._add(days, least)  # a minimum beside the jump
                elif own <= min(left, right):
                    self._add(side, least)  # the jump's own, on its side of smaller distance
        self.days, self.distances = np.array(self.days), np.array(self.distances)

    def _add(self, days, least):
        self.days.append(float(days))
        self.distances.append(float(least))

    def _golden(self, a, b):
        """(day count, distance) of the least distance between two day counts, by golden sections, or at a."""
        low, high = min(a, b), max(a, b)
        for _ in range(REFINEMENTS):
            left, right = high - GOLDEN * (high - low), low + GOLDEN * (high - low)
            if self.separation(left)[0] < self.separation(right)[0]:
                high = right
            else:
                low = left
        days = (low + high) / 2.0
        least = float(self.separation(days)[0])
        at_a = float(self.separation(a)[0])
        return (a, at_a) if at_a <= least else (days, least)

    def _stretch(self, low, high):
        times = np.append(np.arange(low, high, SAMPLE), high)
        for days, least in zip(*local_minima(self.separation, times, self.separation(times))):
            self._add(days, least)

    def closest(self, start, end, margin=EDGE):
        """(day count, distance) of the smallest minimum inside the window, not within `margin` of its ends (two
        seconds: a distance still falling at an end may pass for a minimum there); None when there is none."""
        inside = (self.days > start + margin) & (self.days < end - margin)
        if not inside.any():
            return None
        k = int(np.argmin(np.where(inside, self.distances, np.inf)))
        return float(self.days[k]), float(self.distances[k])

    def at(self, days):
        """The model's distances at a day count, on either side of a jump within a microsecond of it."""
        return self.separation([days - 1e-6 * SECOND, days, days + 1e-6 * SECOND])


def approach_of(call):
    """A call of screening_calls answering the pair's approach, or None."""
    return lambda tles, start, end, threshold: call(tles, start, end, threshold).get((0, 1))


# The calls that report a pair's closest approach (a maneuver event is judged elsewhere).
CALLS = {name: approach_of(call) for name, call in PAIR_CALLS.items() if name != "maneuver events"}


def fault(found, minima, start, end, threshold, tolerance=TOLERANCE):
    """What is wrong with a reported approach against the model's minima inside the window, or None: the closest
    below the threshold less the tolerance (10 m unless given) is reported within the tolerance of its distance,
    nothing is reported above the threshold and the tolerance, and the distance reported is the model's at the
    instant reported. A minimum within two seconds of an end may be reported instead."""
    closest = minima.closest(start, end)
    if found is None:
        if closest is not None and closest[1] < threshold - tolerance:
            return "the minimum of %.4f km at %.6f is not reported" % (closest[1], closest[0])
        return None
    candidates = [c for c in (closest, minima.closest(start, end, margin=0.0))
                  if c is not None and c[1] < threshold + tolerance]
    if not candidates:
        return "reported at %.4f km, no minimum below %.4f km" % (found.distance, threshold + tolerance)
    if all(abs(found.distance - c[1]) > tolerance for c in candidates):
        return "reported at %.4f km, the minimum is %.4f km at %.6f" % (found.distance, candidates[0][1],
                                                                      candidates[0][0])
    days = found.epoch.days_since_1950
    if not start <= days <= end:
        return "reported outside the window"
    if np.abs(minima.at(days) - found.distance).min() > tolerance:
        return "reported at %.4f km, the model's distance at its instant is %s km" % (found.distance,
                                                                                     minima.at(days))
    return None


def asked(call, tles, minima, start, end, sharp=None):
    """The faults of a call over a window, at a wide threshold and at thresholds beside the closest minimum; with
    `sharp` (km), also at thresholds that far above and below it, judged to a third of that."""
    closest = minima.closest(start, end)
    asks = [(WIDE, TOLERANCE)]  # (threshold, tolerance)
    if closest is not None:
        asks += [(closest[1] + d, TOLERANCE) for d in (NEAR, -NEAR, BESIDE, -BESIDE)]
        if sharp is not None:
            asks += [(closest[1] + d, sharp / 3.0) for d in (sharp, -sharp)]
    faults = []
    for threshold, tolerance in ((t, e) for t, e in asks if t > 0.0):
        problem = fault(call(tles, start, end, threshold), minima, start, end, threshold, tolerance)
        if problem:
            faults.append("%s over %.6f-%.6f at %.4f km: %s" % (tles[1].name, start, end, threshold, problem))
    return faults


# ---- the scenes of a geostationary set that jumps 19.97 km ----

B_NEAR = ("1 91007U          08266.00000000  .00000000  00000-0  00000-0 0    02",
          "2 91007  16.2751 251.4226 0596356  43.0224 171.9514  0.91495646    04")
B_AT = ("1 91000U          08266.00000000  .00000000  00000-0  00000-0 0    05",
        "2 91000  16.3553 251.1176 0596250  42.9002 172.1778  0.91497728    02")


# B passes the jumping set 1.052 km away 179 s after its jump: reported over a window whose grid puts the jump in
# the step before the minimum, as over one five minutes earlier.
@pytest.mark.parametrize("call", CALLS)
@pytest.mark.parametrize("start", [21473.2966, 21473.2966 - 5.0 * MINUTE])
def test_an_approach_minutes_after_a_jump_is_reported(call, start):
    tles = jump_of("geostationary")[0], TLE.from_lines(*B_NEAR)
    minima = JumpMinima(*tles, start, start + HALF_DAY)
    closest = minima.closest(start, start + HALF_DAY)
    assert closest[1] == pytest.approx(1.052059, abs=1e-6)
    faults = asked(CALLS[call], tles, minima, start, start + HALF_DAY)
    faults += [f for t in (1.057, 1.152, 2.052)
               if (f := fault(CALLS[call](tles, start, start + HALF_DAY, t), minima, start, start + HALF_DAY, t))]
    assert faults == []


# Up to the jump the distance falls to 93.728 km, and from 89.826 km on its other side it falls on towards the
# approach: the jump is no minimum, and a window that ends a minute after it holds none.
@pytest.mark.parametrize("call", CALLS)
def test_a_jump_the_distance_falls_on_from_is_no_minimum(call):
    tles = jump_of("geostationary")[0], TLE.from_lines(*B_NEAR)
    (before, after), = sgp4_jumps(tles[0], 21473.52, 21473.53)
    start, end = before - 30.0 * MINUTE, after + 1.0 * MINUTE
    minima = JumpMinima(*tles, start - MINUTE, end + MINUTE)
    assert minima.closest(start, end, margin=0.0) is None
    assert [fault(CALLS[call](tles, start, end, t), minima, start, end, t) for t in (90.0, 100.0)] == [None, None]


# The distance falls into the jump and rises out of it: the model comes closest on the jump's nearer side, 7.930 km
# at its first instant after the jump, not 12.076 km on the other side.
@pytest.mark.parametrize("call", CALLS)
def test_an_approach_at_the_jump_counts_with_its_nearer_side(call):
    tles = jump_of("geostationary")[0], TLE.from_lines(*B_AT)
    start, end = 21473.3, 21473.8
    minima = JumpMinima(*tles, start, end)
    (jump,) = minima.jumps
    days, closest = minima.closest(start, end)
    assert (days, closest) == (jump[1], pytest.approx(7.929986, abs=1e-6))
    found = CALLS[call](tles, start, end, 10.0)
    assert found.distance == pytest.approx(closest, abs=TOLERANCE)
    assert found.epoch.days_since_1950 == pytest.approx(days, abs=2e-6 * SECOND)
    assert asked(CALLS[call], tles, minima, start, end) == []


# ---- a generator of pairs passing a deep-space set within minutes of its jump ----

def pairs_beside_jumps(count, seed):
    """`count` pairs: a set of each jumping family and a set that passes its position 0.3 to 20 km away, at an
    instant up to three minutes either side of its jump (every fourth at the jump itself, on its first side), on an
    orbit of eccentricity up to 0.3 inclined 15 to 70 degrees either way (its own inclination never near 0.2 rad).
    An orbit whose solution leaves the model's range is drawn again."""
    rng = np.random.default_rng(seed)
    families = sorted(JUMPING)
    pairs = []
    while len(pairs) < count:
        k = len(pairs)
        primary, (before, _) = jump_of(families[k % len(families)])
        days = before if k % 4 == 0 else before + rng.uniform(-3.0, 3.0) * MINUTE
        inclination = rng.uniform(15.0, 70.0)
        if rng.random() < 0.5:
            inclination = 180.0 - inclination
        try:
            secondary = meeting(f"J{k}", primary, days, rng.uniform(0.0, 0.3), inclination, rng.uniform(0.3, 20.0),
                                angle=rng.uniform(0.0, 360.0), ascending=bool(rng.random() < 0.5),
                                argp=rng.uniform(0.0, 360.0), norad_id=91100 + k)
        except ValueError:
            continue
        pairs.append(((primary, secondary), days, before))
    return pairs


PAIRS = 12
SEED = 4106


def windows_of(rng, days, jump):
    """The windows a pair is screened over: half a day with the meeting at random phases of their steps, three
    times; 40 minutes centred on the meeting; and windows that end a few minutes or half an hour after the jump or
    start as long before it, hours long or minutes, where the jump may hold the window's closest minimum while the
    tables show none near it, or the distance still falls away from the jump to the window's end."""
    windows = [(start, start + HALF_DAY) for start in days - rng.uniform(0.05, 0.45, 3)]
    windows.append((days - 20.0 * MINUTE, days + 20.0 * MINUTE))
    windows.append((jump - rng.uniform(0.05, 0.45), jump + rng.uniform(1.0, 10.0) * MINUTE))
    windows.append((jump - rng.uniform(1.0, 10.0) * MINUTE, jump + rng.uniform(0.05, 0.45)))
    windows.append((jump - rng.uniform(2.0, 10.0) * MINUTE, jump + rng.uniform(0.2, 2.0) * MINUTE))
    windows.append((jump - rng.uniform(0.2, 2.0) * MINUTE, jump + rng.uniform(2.0, 10.0) * MINUTE))
    windows.append((jump - rng.uniform(0.05, 0.45), jump + rng.uniform(20.0, 40.0) * MINUTE))
    windows.append((jump - rng.uniform(20.0, 40.0) * MINUTE, jump + rng.uniform(0.05, 0.45)))
    return windows


def screened(pairs, seed):
    """The pairs (sets, day count of their meeting, of the jump), each with its windows and the model's minima over
    them."""
    rng = np.random.default_rng(seed)
    generated = []
    for tles, days, jump in pairs:
        windows = windows_of(rng, days, jump)
        # A minute beyond the windows, so that the scan's ends bracket no minimum of theirs.
        minima = JumpMinima(*tles, min(w[0] for w in windows) - MINUTE, max(w[1] for w in windows) + MINUTE)
        generated.append((tles, days, windows, minima))
    return generated


@pytest.fixture(scope="module")
def beside_jumps():
    return screened(pairs_beside_jumps(PAIRS, SEED), SEED + 1)


def test_the_generator_gives_pairs_that_meet_beside_a_jump(beside_jumps):
    for tles, days, windows, minima in beside_jumps:
        closest = minima.closest(days - 0.1, days + 0.1)
        assert closest is not None and abs(closest[0] - days) < 5.0 * MINUTE
        assert any(abs(before - days) < 3.01 * MINUTE for before, _ in minima.jumps)


@pytest.mark.parametrize("call", ["Satellite.get_close_approach", "Constellation.get_ca_report_vs_one"])
def test_every_generated_pair_is_reported_at_the_models_approach(beside_jumps, call):
    faults = []
    for tles, days, windows, minima in beside_jumps:
        for start, end in windows:
            faults += asked(CALLS[call], tles, minima, start, end)
    assert faults == []


# ---- slow neighbours whose distance turns at a jump ----

def turns_at(minima, jump):
    """Whether the model's distance has a minimum at the jump (day counts before and after it), on its side of
    smaller distance, and none other within an hour of it."""
    near = np.abs(minima.days - jump[0]) < HOUR
    return near.sum() == 1 and minima.days[near][0] in jump


def slow_pairs_beside_jumps(count, seed):
    """`count` pairs: a set of each jumping family and a neighbour that drifts past it at metres per second, its
    elements changed by 5 to 40 km in semi-major axis (either way) and 0.02 to 0.1 degrees in inclination, abreast
    of it up to three hours either side of its jump. A pair is kept where its distance turns at the jump
    (turns_at); any other is drawn again."""
    rng = np.random.default_rng(seed)
    families = sorted(JUMPING)
    pairs = []
    while len(pairs) < count:
        k = len(pairs)
        primary, jump = jump_of(families[k % len(families)])
        changes = (rng.choice([-1.0, 1.0]) * rng.uniform(5.0, 40.0), 0.0, rng.uniform(0.02, 0.1), 0.0, 0.0)
        secondary = alongside(f"N{k}", primary, jump[0] + rng.uniform(-3.0, 3.0) * HOUR, changes,
                              norad_id=91300 + k)
        if turns_at(JumpMinima(primary, secondary, jump[0] - HOUR - MINUTE, jump[1] + HOUR + MINUTE), jump):
            pairs.append(((primary, secondary), jump[0], jump[0]))
    return pairs


SLOW_PAIRS = 14
SLOW_SEED = 4107
SHARP = 0.003                    # km: thresholds this far above and below a slow pair's closest minimum


@pytest.fixture(scope="module")
def slow_beside_jumps():
    return screened(slow_pairs_beside_jumps(SLOW_PAIRS, SLOW_SEED), SLOW_SEED + 1)


def test_the_generator_gives_slow_pairs_whose_distance_turns_at_a_jump(slow_beside_jumps):
    for tles, days, windows, minima in slow_beside_jumps:
        (jump,) = [j for j in minima.jumps if abs(j[0] - days) < 1e-3 * SECOND]
        assert turns_at(minima, jump)
        assert relative_speed(*tles, days) < 0.01  # km/s


# A slow pair's distance changes over a ten-minute step of the tables by about as much as the jump changes it, and
# the tables' cubic across the jump may show no minimum of the distance near it, while the model's distance turns at
# the jump an hour or more from any other minimum. Where that is a window's closest minimum, it is reported all the
# same, also at thresholds metres above it, and nothing is at thresholds metres below it.
@pytest.mark.parametrize("call", ["Satellite.get_close_approach", "Constellation.get_ca_report_vs_one"])
def test_every_slow_pair_is_reported_at_the_models_approach(slow_beside_jumps, call):
    faults = []
    for tles, days, windows, minima in slow_beside_jumps:
        for start, end in windows:
            faults += asked(CALLS[call], tles, minima, start, end, sharp=SHARP)
    assert faults == []
