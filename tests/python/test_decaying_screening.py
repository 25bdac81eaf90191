"""Screening of an object that SGP4 loses inside the window (a decaying one): its screening tables end at the last
instant that SGP4 propagates (within a second) and every report screens it up to there, checked against the sgp4
package."""

import math
from dataclasses import dataclass

import numpy as np
import pytest
from crossing_pairs import MINUTE, Minimum, Pair, _plane_crossing, states, true_minimum
from encounters import meeting
from orbits import JD_OF_DAY_ZERO, START, epoch, leo, satrec, xyz

from orvantis.bodies import Constellation, Satellite
from orvantis.elements import TLE, KeplerianElements, KeplerianState
from orvantis.enums import KeplerianType, ReferenceFrame
from orvantis.propagation import ForceProperties
from orvantis.time import TimeSpan

MU = 398600.8           # km³/s², WGS-72
STEP = 10.0 * MINUTE    # the screening step, day
THRESHOLD = 5.0         # km
MISS = 0.003            # km: how far below the decaying orbit the crosser passes
# The reports give SGP4's approach: the distance to 10 m of the dense scan, the instant to 10 ms.
MODEL = 0.010           # km
# The window opens some 11 hours after the elements' epoch and is no whole number of steps long.
START_OF_WINDOW = START + 0.45
END_OF_WINDOW = START + 2.2 + 7.0 * MINUTE
WINDOW = (epoch(START_OF_WINDOW), epoch(END_OF_WINDOW))


def decaying():
    """A low orbit with heavy drag: SGP4 gives up on it some 1.45 days after its epoch."""
    state = KeplerianState(epoch(START), KeplerianElements(6600.0, 0.001, 51.6, 30.0, 60.0, 0.0),
                           ReferenceFrame.TEME, KeplerianType.MeanKozaiGP)
    made = TLE.from_elements(state, 90001, "D", None, None, ForceProperties(0.0, 1.0, 0.1, 1.0, 1.0, 0.0, 0.0))
    return TLE.from_lines(*made.lines)  # the sgp4 package reads the same lines


def loss(tle):
    """The last UTC day count (to a microsecond) at which the sgp4 package propagates the element set within
    three days of its epoch, and its error code just after."""
    model = satrec(tle)

    def error(days):
        whole = math.floor(days)
        return model.sgp4(whole + JD_OF_DAY_ZERO, days - whole)[0]

    low, high = START, START + 3.0
    assert error(low) == 0 and error(high) != 0
    while high - low > 1e-11:
        middle = (low + high) / 2.0
        low, high = (low, middle) if error(middle) else (middle, high)
    return low, error(high)


def crosser(target, near, miss, inclination=97.0):
    """A drag-free circular element set at START in a plane through the position of `target` at day count
    `near`, phased and sized so that it passes `miss` km below `target` where `target` crosses its plane: each
    round moves it along its track by the angle it lags and up by the radial gap, its phase made good for the
    drift a larger orbit brings over the days since its epoch."""
    (r,), _ = states(target, near)
    i = math.radians(inclination)
    node = math.atan2(r[1], r[0]) + math.asin(-r[2] / math.tan(i) / math.hypot(r[0], r[1]))
    normal = np.array([math.sin(i) * math.sin(node), -math.sin(i) * math.cos(node), math.cos(i)])
    towards_node = np.array([math.cos(node), math.sin(node), 0.0])
    a = float(np.linalg.norm(r))
    rate = math.degrees(math.sqrt(MU / a**3) * 86400.0)  # deg/day
    anomaly = math.degrees(math.atan2(np.cross(towards_node, r) @ normal, towards_node @ r)) - rate * (near - START)
    t = near
    for _ in range(6):
        second = TLE.from_lines(*leo("C", a, 0.0, inclination, math.degrees(node) % 360.0, 0.0,
                                     anomaly % 360.0).lines)
        t = _plane_crossing(target, second, t - 5.0 * MINUTE)
        (r1,), _ = states(target, t)
        (r2,), (v2,) = states(second, t)
        h = np.cross(r2, v2)
        lag = math.degrees(math.atan2(np.cross(r2, r1) @ h / np.linalg.norm(h), r2 @ r1))
        gap = np.linalg.norm(r1) - np.linalg.norm(r2) - miss
        anomaly += lag + 1.5 * rate * gap / a * (t - START)
        a += gap
    return second


@dataclass
class Scene:
    falling: TLE         # the decaying element set
    lost: float          # UTC day count of its last state by the sgp4 package
    last: float          # the day count of the last grid point of the window before it
    crossing: TLE        # the crosser
    truth: Minimum       # their closest approach over the part of the window before the loss


@pytest.fixture(scope="module")
def scene():
    falling = decaying()
    lost, code = loss(falling)
    assert code in (1, 6)  # mean elements out of range, or below the Earth's surface
    assert 0.9 < lost - START_OF_WINDOW < 1.1
    k = 0
    while START_OF_WINDOW + (k + 1) * STEP < lost:  # the walk's points, start + k·step
        k += 1
    last = START_OF_WINDOW + k * STEP
    crossing = crosser(falling, lost - 0.5, MISS)
    truth = true_minimum(Pair(falling, crossing, START_OF_WINDOW, last, "decaying"))
    assert truth.inside and truth.distance < 0.01
    assert abs(truth.days - (lost - 0.5)) < 0.01
    return Scene(falling, lost, last, crossing, truth)


def at_the_loss(scene, days):
    """Whether a table's last instant (UTC day count) lies within the second before the loss (and a millisecond
    for the two propagators' rounding)."""
    return -1.001 < (days - scene.lost) * 86400.0 <= 0.001


def satellites(scene):
    return Satellite.from_tle(scene.falling), Satellite.from_tle(scene.crossing)


def constellation(**members):
    c = Constellation()
    for key, satellite in members.items():
        c[key] = satellite
    return c


def others():
    """Satellites the pair never comes near: a higher low orbit and a geostationary one."""
    return {"low": Satellite.from_tle(leo("L", 7000.0, 0.001, 50.0, 0.0, 0.0, 0.0)),
            "geo": Satellite.from_tle(leo("G", 42164.0, 0.0, 0.0, 0.0, 0.0, 0.0))}


# Each call gives the approaches it reports over a window at a threshold, with the satellites of the pair it was
# given: the decaying one first, then the crosser.
CALLS = {
    "satellite": lambda d, c, w, t: [d.get_close_approach(c, *w, t)],
    "satellite, the crosser first": lambda d, c, w, t: [c.get_close_approach(d, *w, t)],
    "one against the constellation": lambda d, c, w, t: constellation(c=c, **others()).get_ca_report_vs_one(
        d, *w, t).close_approaches,
    "one against the constellation, the decaying one stored": lambda d, c, w, t: constellation(
        d=d, **others()).get_ca_report_vs_one(c, *w, t).close_approaches,
    "every pair": lambda d, c, w, t: constellation(d=d, c=c, **others()).get_ca_report_vs_many(
        *w, t).close_approaches,
}


def reported(call, d, c, window, threshold):
    return [a for a in CALLS[call](d, c, window, threshold) if a is not None]


@pytest.mark.parametrize("call", CALLS)
def test_the_approach_before_the_decay_is_reported(scene, call):
    d, c = satellites(scene)
    approaches = reported(call, d, c, WINDOW, THRESHOLD)
    assert len(approaches) == 1
    approach = approaches[0]
    assert {approach.primary_id, approach.secondary_id} == {d.id, c.id}
    assert approach.distance == pytest.approx(scene.truth.distance, abs=MODEL)
    assert (approach.epoch.days_since_1950 - scene.truth.days) * 86400.0 == pytest.approx(0.0, abs=0.01)


# An object that SGP4 loses 0.4973 day into a day's window, and one that passes it 0.3 km away three minutes
# before, inside the last ten-minute step before the loss.
FALLING = ("1 00001U          08266.00000000  .00000000  00000-0  10000-1 0    08",
           "2 00001  51.6000  10.0000 0010000   0.0000   0.0000 16.27425056    05")
PASSING = ("1 00400U          08266.00000000  .00000000  00000-0  00000-0 0    09",
           "2 00400  97.0000  55.9813 0003000   0.0000 314.0190 16.65614423    02")
DAY = (epoch(START), epoch(START + 1.0))


@pytest.fixture(scope="module")
def last_minutes():
    """(falling, passing, its approach, a crosser 3 km from the falling object at the same instant, its approach):
    the approaches the model's, by the sgp4 package over the day up to the loss."""
    falling, passing = TLE.from_lines(*FALLING), TLE.from_lines(*PASSING)
    lost, _ = loss(falling)
    assert 0.4972 < lost - START < 0.4974
    truth = true_minimum(Pair(falling, passing, START, lost, "last minutes"))
    assert truth.inside and 0.29 < truth.distance < 0.31
    assert 2.0 < (lost - truth.days) * 1440.0 < 4.0
    wide = meeting("W", falling, truth.days, 0.0, 82.0, 3.0)
    wide_truth = true_minimum(Pair(falling, wide, START, lost, "last minutes, 3 km"))
    assert wide_truth.inside and 2.99 < wide_truth.distance < 3.01
    assert abs(wide_truth.days - truth.days) * 86400.0 < 1.0
    return falling, passing, truth, wide, wide_truth


@pytest.mark.parametrize("call", CALLS)
def test_the_last_minutes_before_the_loss_are_screened(last_minutes, call):
    falling, passing, truth, wide, wide_truth = last_minutes
    for crossing, minimum in ((passing, truth), (wide, wide_truth)):
        # Asked 15 m above the model's approach and 15 m below it.
        for threshold, expected in ((minimum.distance + 0.015, 1), (minimum.distance - 0.015, 0)):
            d, c = Satellite.from_tle(falling), Satellite.from_tle(crossing)
            approaches = reported(call, d, c, DAY, threshold)
            assert len(approaches) == expected, (crossing.id, threshold)
            for approach in approaches:
                assert approach.distance == pytest.approx(minimum.distance, abs=MODEL)
                assert (approach.epoch.days_since_1950 - minimum.days) * 86400.0 == pytest.approx(0.0, abs=0.01)


def test_a_maneuver_in_the_last_minutes_is_reported(last_minutes):
    falling, passing, truth, _, _ = last_minutes
    event = Satellite.from_tle(falling).get_maneuver_event(Satellite.from_tle(passing), *DAY, THRESHOLD, 0.1)
    assert (event.epoch.days_since_1950 - truth.days) * 86400.0 == pytest.approx(0.0, abs=0.01)
    report = constellation(x=Satellite.from_tle(falling)).get_maneuver_events(
        constellation(x=Satellite.from_tle(passing)), *DAY, THRESHOLD, 0.1)
    assert [m.epoch.days_since_1950 for m in report.maneuvers] == [event.epoch.days_since_1950]


def test_a_caller_still_gets_no_ephemeris_while_the_screening_table_is_cached(scene):
    d, c = satellites(scene)
    assert d.get_close_approach(c, *WINDOW, THRESHOLD) is not None
    ten_minutes = TimeSpan.from_minutes(10.0)
    assert d.get_ephemeris(*WINDOW, ten_minutes) is None
    # A span inside the cached table answers with it: every grid point of the window before the loss, then the
    # last instant that SGP4 propagates.
    cached = d.get_ephemeris(WINDOW[0], epoch(START_OF_WINDOW + 0.1), ten_minutes)
    assert cached.number_of_states == round((scene.last - START_OF_WINDOW) / STEP) + 2
    final = cached.get_state_at_epoch(WINDOW[1])  # beyond its span the table answers its last state
    assert at_the_loss(scene, final.epoch.days_since_1950)
    (expected,), _ = states(scene.falling, final.epoch.days_since_1950)
    assert np.linalg.norm(xyz(final.position) - expected) < 1e-6


def test_a_table_for_other_uses_ends_on_its_grid_before_the_loss():
    # SGP4 loses the object 167 s after the end of the span, before the grid point past it: the table keeps the grid
    # points of the span, and only a screening table would go on to where SGP4 loses the object.
    falling = TLE.from_lines(*FALLING)
    lost, _ = loss(falling)
    step = TimeSpan.from_minutes(10.0)
    end = lost - 167.0 / 86400.0
    start = end - 71.5 * step.in_days()
    table = Satellite.from_tle(falling).get_ephemeris(epoch(start), epoch(end), step)
    assert table.number_of_states == 72
    last = table.get_state_at_epoch(epoch(lost))  # past the span: the last state
    assert last.epoch.days_since_1950 == pytest.approx(start + 71 * step.in_days(), abs=1e-9)


def test_proximity_is_screened_over_the_part_both_tables_cover(scene):
    d, c = satellites(scene)
    twin = Satellite.from_tle(scene.falling)
    # The decaying orbit and its twin stay together up to the loss; every event ends at their last state.
    report = d.get_proximity_report(twin, *WINDOW, 1.0)
    assert [(e.start_epoch.days_since_1950, e.maximum_distance) for e in report.events] == [(START_OF_WINDOW, 0.0)]
    end = report.events[0].end_epoch.days_since_1950
    assert at_the_loss(scene, end)
    assert (report.start, report.end) == WINDOW
    # Within 20,000 km of the crosser all along, from either side: up to the decaying orbit's last state.
    for first, second in ((d, c), (c, d)):
        events = first.get_proximity_report(second, *WINDOW, 20000.0).events
        assert [e.end_epoch.days_since_1950 for e in events] == [end]
    assert d.get_proximity_report(c, *WINDOW, THRESHOLD).events == []

    stored = constellation(twin=twin, c=c, **others())
    events = stored.get_proximity_report_vs_one(d, *WINDOW, 1.0).events
    assert [(e.secondary_id, e.end_epoch.days_since_1950) for e in events] == [(twin.id, end)]
    stored["d"] = d
    events = stored.get_proximity_report_vs_many(*WINDOW, 1.0).events
    assert [(e.end_epoch.days_since_1950, e.maximum_distance) for e in events] == [(end, 0.0)]


def test_maneuvers_are_screened_up_to_the_loss(scene):
    d, c = satellites(scene)
    event = d.get_maneuver_event(c, *WINDOW, THRESHOLD, 0.1)
    assert (event.epoch.days_since_1950 - scene.truth.days) * 86400.0 == pytest.approx(0.0, abs=0.01)
    (_, ), (v1, ) = states(scene.falling, scene.truth.days)
    (_, ), (v2, ) = states(scene.crossing, scene.truth.days)
    assert np.linalg.norm(xyz(event.delta_v)) == pytest.approx(np.linalg.norm(v2 - v1) * 1000.0, rel=1e-3)
    report = constellation(x=d).get_maneuver_events(constellation(x=c), *WINDOW, THRESHOLD, 0.1)
    assert [m.epoch.days_since_1950 for m in report.maneuvers] == [event.epoch.days_since_1950]


def test_a_decaying_track_meets_its_twin_in_the_cross_tag_proximity_stage(scene):
    stored = constellation(twin=Satellite.from_tle(scene.falling))
    report = stored.detect_cross_tags(Satellite.from_tle(scene.falling), [], *WINDOW, None, None)
    assert repr(report.result) == "CrossTagResult.NoObservationsDuringProximity"
