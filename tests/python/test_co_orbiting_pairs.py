"""Close approaches of satellites that fly together on one orbit (a launch train, a formation, a servicing pair):
they stay nearly the same distance apart all day, with shallow minima once a revolution. Against a dense scan with
the sgp4 package (encounters.py), over a day and over short windows around each minimum, through the satellite's
call and the constellation reports."""

import math

import numpy as np
import pytest

from crossing_pairs import EARTH_RADIUS, MINUTE
from encounters import element_set, judged, minima
from orbits import epoch
from orvantis.bodies import Satellite
from orvantis.elements import TLE
from screening_calls import CALLS, by_report_vs_one, by_satellite, constellation, screened_spans

DAY_START = 21450.3              # UTC day count
DAY_END = DAY_START + 1.0
WIDE = 50.0                      # km: a threshold above every pair's distance
NEAR = 0.015                     # km: thresholds this far above and below a pair's closest approach
WINDOW = 40.0 * MINUTE           # a short window centred on a minimum


# ---- the pair of a user's report ----

# Two satellites on one orbit 5.3 km apart along the track, whose eccentricities differ by 1e-6 and arguments of
# perigee by 0.3 degrees.
FIRST = ("1 01164U          08266.00000000  .00000000  00000-0  00000-0 0    07",
         "2 01164  50.8454  51.3066 0002497 291.0820 139.7678 13.82346265    06")
SECOND = ("1 01165U          08266.00000000  .00000000  00000-0  00000-0 0    08",
          "2 01165  50.8454  51.3066 0002507 291.3820 139.4262 13.82346265    08")


@pytest.fixture(scope="module")
def train():
    """The two sets and the model's minima of their distance over the day: all between 5.30 and 5.34 km."""
    tles = [TLE.from_lines(*FIRST), TLE.from_lines(*SECOND)]
    found = minima(tles, DAY_START, DAY_END)[0, 1]
    assert len(found.days) >= 12
    assert 5.30 < found.distances.min() and found.distances.max() < 5.34
    assert found.closest()[1] == pytest.approx(5.3021, abs=5e-5)
    return tles, found


def screened(call, tles, found):
    """What is wrong with the approaches that a call reports for a pair, against its minima over the day: over the
    day and over a short window centred on each minimum, at a wide threshold and NEAR either side of the closest
    minimum in each."""
    spans = [(DAY_START, DAY_END, "the day")]
    spans += [(days - WINDOW / 2.0, days + WINDOW / 2.0, "the window at %.5f" % days) for days in found.days]
    return screened_spans(call, tles, found, spans, WIDE, NEAR)


@pytest.mark.parametrize("call", CALLS)
def test_the_train_is_reported_at_its_closest_approach(train, call):
    tles, found = train
    faults = screened(CALLS[call], tles, found)
    faults += judged(CALLS[call](tles, DAY_START, DAY_END, 10.0), tles, {(0, 1): found}, 10.0, DAY_START, DAY_END)
    assert faults == []


# Two satellites 42 km apart whose drift nearly stops twice a revolution: there the distance has a dip of a few
# millimetres, its range rate negative for 86 s, far from the tables' minima (the tables' interpolation errs by
# metres there), which the refinement still reaches.
SHALLOW = [("1 00307U          08266.00000000  .00000000  00000-0  00000-0 0    05",
            "2 00307  68.7035 326.1645 0005895 185.9718 134.1513 13.24288940    03"),
           ("1 00308U          08266.00000000  .00000000  00000-0  00000-0 0    06",
            "2 00308  68.7035 326.1645 0005857 185.8154 133.9941 13.24286897    06")]


@pytest.fixture(scope="module")
def shallow():
    """The shallow-dip pair and the minimum of theirs near day count 21450.4349: 41.738376 km, a dip some 2 mm deep
    whose distance rises for two minutes before it."""
    tles = [TLE.from_lines(name, *lines) for name, lines in zip(("00307", "00308"), SHALLOW)]
    found = minima(tles, DAY_START, DAY_END)[0, 1]
    k = int(np.argmin(np.abs(found.days - 21450.4349)))
    assert found.distances[k] == pytest.approx(41.738376, abs=1e-6)
    return tles, found, float(found.days[k])


@pytest.mark.parametrize("call", ["Satellite.get_close_approach", "Constellation.get_ca_report_vs_one"])
def test_shallow_dips_are_reported(shallow, call):
    tles, found, _ = shallow
    assert len(found.days) == 25 and 41.59 < found.distances.min() and found.distances.max() < 42.55
    assert screened(CALLS[call], tles, found) == []


def windows_ending_after(days):
    """Windows of 20 minutes ending 20 to 60 s after the dip, where the tables' nearest minimum lies two minutes
    before it while SGP4's distance still rises there: the dip is the one minimum inside them."""
    ends = [days + s / 86400.0 for s in (20.0, 30.0, 45.0, 60.0)]
    return [(end - 20.0 * MINUTE, end, "20 minutes to %.0f s after" % ((end - days) * 86400.0)) for end in ends]


def windows_around_before(days):
    """Windows of 30 minutes centred some 400 s before the dip: it lies in the step after the tables' minimum."""
    return [(days + (s - 1300.0) / 86400.0, days + (s + 500.0) / 86400.0, "30 minutes around %.0f s before"
             % (400.0 - s)) for s in (-40.0, -20.0, 0.0, 20.0, 40.0)]


@pytest.mark.parametrize("windows", [windows_ending_after, windows_around_before], ids=["ending after it",
                                                                                        "around 400 s before it"])
@pytest.mark.parametrize("call", CALLS)
def test_a_shallow_dip_off_the_middle_of_a_window_is_reported(shallow, call, windows):
    tles, found, days = shallow
    assert screened_spans(CALLS[call], tles, found, windows(days), WIDE, NEAR) == []


# ---- a generator of co-orbiting pairs ----

PAIRS = 24
SEED = 3411


def co_orbiting_pairs(count, seed, apart=(1.0, 45.0)):
    """`count` pairs of element sets on one low orbit (400 to 1,200 km, e from 0.0005 to 0.002): the second trails
    or leads the first by `apart` km along the track, with its eccentricity changed by up to 5e-6 and its argument
    of perigee by 0.05 to 0.5 degrees either way, which puts it on a relative ellipse a·|Δe| of some 5 to 60 m, and
    its semi-major axis changed by up to a third of that. The ellipse swings the along-track speed between them
    by 2n·a·|Δe| over a revolution, more than the 1.5n·Δa of the drift, so the distance has a clear minimum once
    or twice a revolution, not a stationary point of a few micrometres where a drift just stops."""
    rng = np.random.default_rng(seed)
    pairs = []
    for k in range(count):
        a = EARTH_RADIUS + rng.uniform(400.0, 1200.0)
        e, i = rng.uniform(5e-4, 2e-3), rng.uniform(20.0, 100.0)
        raan, argp, m = rng.uniform(0.0, 360.0, 3)
        along = math.degrees(rng.uniform(*apart) / a) * rng.choice([-1.0, 1.0])
        d_e = rng.uniform(-5e-6, 5e-6)
        d_argp = rng.uniform(0.05, 0.5) * rng.choice([-1.0, 1.0])
        ellipse = a * math.hypot(d_e, e * math.radians(d_argp))
        first = element_set(f"A{k}", a, e, i, raan, argp, m, norad_id=2 * k + 1)
        second = element_set(f"B{k}", a + rng.uniform(-1.0, 1.0) * ellipse / 3.0, e + d_e, i, raan,
                             (argp + d_argp) % 360.0, (m - d_argp + along) % 360.0, norad_id=2 * k + 2)
        pairs.append([first, second])
    return pairs


@pytest.fixture(scope="module")
def generated():
    """The pairs and the model's minima of each over the day."""
    pairs = co_orbiting_pairs(PAIRS, SEED)
    return [(tles, minima(tles, DAY_START, DAY_END)[0, 1]) for tles in pairs]


def test_the_generator_gives_pairs_that_fly_together(generated):
    """Every pair stays within 50 km all day, with a minimum once or twice a revolution."""
    for tles, found in generated:
        assert found.distances.max() < 46.0 and 12 <= len(found.days) <= 34


# The calls of the generator test, which runs each over many windows: the satellite's, and one of the reports.
GENERATED_CALLS = {"Satellite.get_close_approach": by_satellite,
                   "Constellation.get_ca_report_vs_one": by_report_vs_one}


@pytest.mark.parametrize("call", GENERATED_CALLS)
def test_every_generated_pair_is_reported_at_its_closest_approach(generated, call):
    faults = []
    for tles, found in generated:
        faults += screened(GENERATED_CALLS[call], tles, found)
    assert faults == []


def test_every_generated_pair_is_in_the_pair_report(generated):
    """All the pairs in one constellation, over the day: each pair's closest approach (approaches between satellites
    of different pairs aside)."""
    satellites = [Satellite.from_tle(t) for tles, _ in generated for t in tles]
    pair_of = {s.id: k // 2 for k, s in enumerate(satellites)}
    report = constellation(satellites).get_ca_report_vs_many(epoch(DAY_START), epoch(DAY_END), WIDE)
    approaches = {}
    for a in report.close_approaches:
        if pair_of[a.primary_id] == pair_of[a.secondary_id]:
            approaches[pair_of[a.primary_id]] = a
    faults = []
    for k, (tles, found) in enumerate(generated):
        pair = {(0, 1): approaches[k]} if k in approaches else {}
        faults += judged(pair, tles, {(0, 1): found}, WIDE, DAY_START, DAY_END)
    assert faults == []
