"""Close approaches of satellites that share a geostationary slot: they close at 0.1 to 1 m/s, so that the distance
stays within metres of its minimum for many minutes and SGP4's velocities, not quite the derivative of its positions
for deep-space sets, would place it minutes away. Against a dense scan with the sgp4 package (encounters.py), over
a day and over windows that end or start beside a minimum, through every call that screens a pair."""

import numpy as np
import pytest

from crossing_pairs import MINUTE
from dense_scan import slot
from encounters import element_set, judged, minima, relative_speed
from orbits import epoch
from orvantis.bodies import Satellite
from orvantis.elements import TLE
from screening_calls import (CALLS, by_report_vs_one, by_satellite, by_satellite_the_second_first, constellation,
                             screened_spans)

WIDE = 100.0                     # km: a threshold above every pair's distance
NEAR = 0.005                     # km: thresholds this far above and below a pair's closest approach


def pair(lines):
    return [TLE.from_lines(name, *l) for name, l in zip(("08000", "08001"), lines)]


# Two satellites of one slot 21.3 km apart at their closest, which they pass at 0.88 m/s: the root of the range rate
# from SGP4's velocities lies 20 minutes later and 19 m higher.
CLOSING = pair([("1 08000U          08266.00000000  .00000000  00000-0  00000-0 0    03",
                 "2 08000   0.0140 266.1503 0001107 119.3846 178.2315  1.00277517    06"),
                ("1 08001U          08266.00000000  .00000000  00000-0  00000-0 0    04",
                 "2 08001   0.0100 157.6841 0002217 125.8654 280.2191  1.00276267    01")])
CLOSING_WINDOW = (21451.48359358421, 21451.783593584212)
# Two satellites of one slot that pass 70.8 m apart at mm/s, where the range rate from SGP4's velocities keeps its
# sign, and then draw closer until the window ends.
DRIFTING = pair([("1 08000U          08266.00000000  .00000000  00000-0  00000-0 0    03",
                  "2 08000   0.0128  11.6172 0000323 183.8293 166.3896  1.00277517    00"),
                 ("1 08001U          08266.00000000  .00000000  00000-0  00000-0 0    04",
                  "2 08001   0.0126  13.1324 0000305 181.9269 166.7767  1.00277510    01")])
DRIFTING_WINDOW = (21451.05722375128, 21451.35722375128)


def reported_exactly(call, tles, start, end, closest):
    """What is wrong with a call's answers over [start, end] for a pair whose smallest minimum inside is `closest`
    (day count, km): asked NEAR above it, the approach within a centimetre of it; NEAR below it, none."""
    faults = []
    above = call(tles, start, end, closest[1] + NEAR)
    if (0, 1) not in above:
        faults.append("nothing reported at %.4f km" % (closest[1] + NEAR))
    elif abs(above[0, 1].distance - closest[1]) > 1e-5:
        faults.append("reported at %.6f km, the minimum is %.6f km" % (above[0, 1].distance, closest[1]))
    if call(tles, start, end, closest[1] - NEAR):
        faults.append("reported at %.4f km" % (closest[1] - NEAR))
    return faults


@pytest.mark.parametrize("call", CALLS)
def test_a_slow_pass_is_reported_where_sgp4s_positions_come_closest(call):
    start, end = CLOSING_WINDOW
    found = minima(CLOSING, start, end)[0, 1]
    assert found.closest()[1] == pytest.approx(21.294773, abs=1e-6)
    assert reported_exactly(CALLS[call], CLOSING, start, end, found.closest()) == []
    assert screened_spans(CALLS[call], CLOSING, found, [(start, end, "the window")], WIDE, NEAR) == []


@pytest.mark.parametrize("call", CALLS)
def test_a_minimum_is_reported_where_the_distance_falls_again_to_the_end(call):
    start, end = DRIFTING_WINDOW
    found = minima(DRIFTING, start, end)[0, 1]
    assert found.closest()[1] == pytest.approx(0.0708, abs=1e-4)
    assert found.separation(end)[0] < 0.061
    assert reported_exactly(CALLS[call], DRIFTING, start, end, found.closest()) == []
    assert screened_spans(CALLS[call], DRIFTING, found, [(start, end, "the window")], 1.0708, NEAR) == []


# Two satellites of one slot whose distance rises all through a pass, but for the instant where the node of the second
# (inclined 0.03 degrees) turns a whole turn at once and its position jumps 4.8 m along the track: the distance
# drops 4.4 m there and rises again, so that the model comes closest just after the jump.
TURNING = pair([("1 00121U          08266.00000000  .00000000  00000-0  00000-0 0    09",
                 "2 00121   0.0234   1.6455 0003905 356.9994 143.9652  1.00277816    00"),
                ("1 00122U          08266.00000000  .00000000  00000-0  00000-0 0    00",
                 "2 00122   0.0302 352.8134 0003432  33.5830 116.2015  1.00277906    00")])
TURN = 21450.64833441289         # UTC day count: the first instant after the turn


@pytest.mark.parametrize("call", CALLS)
def test_a_minimum_where_the_node_turns_at_once_is_reported_on_its_nearer_side(call):
    start, end = TURN - 20.0 * MINUTE, TURN + 20.0 * MINUTE
    found = minima(TURNING, start, end)[0, 1]
    days, closest = found.closest()
    assert days == pytest.approx(TURN, abs=1e-6 / 86400.0) and closest == pytest.approx(23.94547, abs=1e-5)
    assert reported_exactly(CALLS[call], TURNING, start, end, (days, closest)) == []
    assert screened_spans(CALLS[call], TURNING, found, [(start, end, "40 minutes")], WIDE, NEAR) == []


# Another pair that comes closest where a node turns, 22.346 km, over a window whose start lies a few units in the last
# place before a step back from the jump: the search from the jump backwards reaches the start a sliver short of it,
# and the distance, rising from the start through the window, is no minimum there.
SLIVER = pair([("1 00113U          08266.00000000  .00000000  00000-0  00000-0 0    00",
                "2 00113   0.0427 334.8097 0003476 285.7788 322.3251  1.00277282    06"),
               ("1 00114U          08266.00000000  .00000000  00000-0  00000-0 0    01",
                "2 00114   0.0293 351.9002 0002862 251.3556 339.6566  1.00277322    09")])
SLIVER_WINDOW = (21450.953177322626, 21450.980955100407)


@pytest.mark.parametrize("call", CALLS)
def test_a_window_a_sliver_off_a_step_from_a_jump_reports_the_jump(call):
    start, end = SLIVER_WINDOW
    found = minima(SLIVER, start, end)[0, 1]
    days, closest = found.closest()
    assert closest == pytest.approx(22.346229, abs=1e-6) and found.separation(start)[0] < closest - 0.04
    assert reported_exactly(CALLS[call], SLIVER, start, end, (days, closest)) == []


# ---- a generator of pairs sharing a slot ----

DAY_START = 21450.3              # UTC day count
DAY_END = DAY_START + 1.0
PAIRS = 24
SEED = 38


def slot_pairs(count, seed):
    """`count` pairs of element sets, each sharing a slot (dense_scan.slot) at a random longitude."""
    rng = np.random.default_rng(seed)
    pairs = []
    for k in range(count):
        longitude = 360.0 * rng.random()
        pairs.append([element_set("%s%d" % (side, k), *elements, norad_id=2 * k + n + 1)
                      for n, (side, elements) in enumerate(zip("AB", slot(rng, 2, longitude)))])
    return pairs


@pytest.fixture(scope="module")
def generated():
    """The pairs, the model's minima of each over the day and the windows each is screened over: the day, 40
    minutes around each minimum, and windows of three hours that end or start 20 s to 5 minutes beside one."""
    rng = np.random.default_rng(SEED + 1)
    screened = []
    for tles in slot_pairs(PAIRS, SEED):
        found = minima(tles, DAY_START, DAY_END)[0, 1]
        spans = [(DAY_START, DAY_END, "the day")]
        for days in found.days:
            beside = rng.uniform(20.0, 300.0, 2) / 86400.0
            spans += [(days - 20.0 * MINUTE, days + 20.0 * MINUTE, "40 minutes around %.5f" % days),
                      (days - 0.125, days + beside[0], "ending %.0f s after %.5f" % (beside[0] * 86400.0, days)),
                      (days - beside[1], days + 0.125, "starting %.0f s before %.5f" % (beside[1] * 86400.0, days))]
        screened.append((tles, found, spans))
    return screened


def test_the_generator_gives_pairs_that_pass_slowly(generated):
    """Every pair stays within 60 km all day, with a minimum or two below 20 km that it passes at most at a few
    metres per second (some pairs' drift puts the day's minima beyond the day)."""
    passing = 0
    for tles, found, _ in generated:
        assert len(found.days) <= 2 and found.separation(np.linspace(DAY_START, DAY_END, 100)).max() < 60.0
        assert all(relative_speed(*tles, days) < 0.003 for days in found.days)
        passing += len(found.days) > 0 and found.closest()[1] < 20.0
    assert passing >= PAIRS - 4


SLOT_CALLS = {"Satellite.get_close_approach": by_satellite,
              "Satellite.get_close_approach, the second first": by_satellite_the_second_first,
              "Constellation.get_ca_report_vs_one": by_report_vs_one}


@pytest.mark.parametrize("call", SLOT_CALLS)
def test_every_generated_pair_is_reported_at_its_closest_approach(generated, call):
    faults = []
    for tles, found, spans in generated:
        faults += screened_spans(SLOT_CALLS[call], tles, found, spans, WIDE, NEAR)
    assert faults == []


def test_every_generated_pair_is_in_the_pair_report(generated):
    """All the pairs in one constellation, over the day: each pair's closest approach (approaches between satellites
    of different slots aside)."""
    satellites = [Satellite.from_tle(t) for tles, _, _ in generated for t in tles]
    pair_of = {s.id: k // 2 for k, s in enumerate(satellites)}
    report = constellation(satellites).get_ca_report_vs_many(epoch(DAY_START), epoch(DAY_END), WIDE)
    approaches = {pair_of[a.primary_id]: a for a in report.close_approaches
                  if pair_of[a.primary_id] == pair_of[a.secondary_id]}
    faults = []
    for k, (tles, found, _) in enumerate(generated):
        faults += judged({(0, 1): approaches[k]} if k in approaches else {}, tles, {(0, 1): found}, WIDE, DAY_START,
                         DAY_END)
    assert faults == []
