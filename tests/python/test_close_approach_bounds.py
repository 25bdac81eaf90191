"""The bounds that keep a model's closest approach, asked within metres of it against a dense scan with the sgp4
package (encounters.py): how far above the threshold the tables' minimum of a pair may lie (their error bound,
which grows with the distance), how far from the tables' minimum the model's may lie (a step on each side of it),
and the window, which the model's approach never leaves."""

import pytest

from encounters import Minima, alongside, element_set, judged, minima
from orbits import START, epoch
from orvantis.bodies import Constellation, Satellite
from orvantis.time import TimeSpan

SECOND = 1.0 / 86400.0           # day
STEP = 10.0 / 1440.0             # the screening step, day
ABOVE = 0.005                    # km: a threshold this far above the model's approach reports it


def approaches(first, second, start, end, threshold):
    """{(0, 1): approach} of the satellite's call and of the report against one, which must agree."""
    found = first.get_close_approach(second, epoch(start), epoch(end), threshold)
    stored = Constellation()
    stored["other"] = second
    report = stored.get_ca_report_vs_one(first, epoch(start), epoch(end), threshold).close_approaches
    assert [(a.epoch.days_since_1950, a.distance) for a in report] == (
        [] if found is None else [(found.epoch.days_since_1950, found.distance)])
    return {} if found is None else {(0, 1): found}


def table_distance(first, second, start, end):
    """The smallest distance of the two satellites' ten-minute tables over the window, by the tables alone."""
    tables = [s.get_ephemeris(epoch(start), epoch(end), TimeSpan.from_minutes(10.0)) for s in (first, second)]
    return tables[0].get_close_approach(tables[1], 1e4).distance


# ---- a pair far apart ----

@pytest.fixture(scope="module")
def far_apart():
    """Two circular low orbits in one plane, 100 km apart radially: the inner one passes below the outer once in
    the day. At mid-step the ten-minute tables pull the inner orbit in more than the outer one (its angle over a
    step is larger), so their distance lies 0.24 km above the model's, which the error bound's share that grows
    with the distance covers, and the tables' residuals alone do not."""
    inner = element_set("IN", 6878.0, 0.0, 51.6, 30.0, 0.0, 0.0)
    outer = element_set("OUT", 6978.0, 0.0, 51.6, 30.0, 0.0, 40.0)
    found = minima([inner, outer], START, START + 1.0)[0, 1]
    days, distance = found.closest()
    assert len(found.days) == 1 and 100.0 < distance < 100.1
    return [inner, outer], found


@pytest.mark.parametrize("phase", [0.5, 0.4, 0.6])
def test_a_pair_far_apart_is_reported_just_above_its_approach(far_apart, phase):
    """The approach at a phase of a step, the window some hours long, asked 5 m above and 5 m below."""
    tles, found = far_apart
    days, distance = found.closest()
    start = days - (30.0 + phase) * STEP
    end = start + 0.7
    pair = {(0, 1): Minima(found.separation, found.days, found.distances, start, end)}
    assert table_distance(*map(Satellite.from_tle, tles), start, end) > distance + 0.2
    for threshold in (distance + ABOVE, distance - ABOVE):
        reported = approaches(*map(Satellite.from_tle, tles), start, end, threshold)
        assert len(reported) == (threshold > distance)
        assert judged(reported, tles, pair, threshold, start, end) == []


# ---- a slow pair ----

@pytest.fixture(scope="module")
def slow():
    """Two low satellites in one plane 1.2 km apart radially, passing abreast at 0.7 m/s: their distance stays within
    a metre of its minimum for minutes, and the tables' minimum may lie steps away from the model's."""
    first = element_set("LEO-1", 6878.0, 0.0012, 51.6, 30.0, 60.0, 10.0)
    second = alongside("LEO-2", first, START + 0.4, (1.2, 0.0, 0.0, 0.0, 0.0))
    found = minima([first, second], START, START + 1.0)[0, 1]
    days, distance = found.closest()
    assert len(found.days) == 1 and 1.15 < distance < 1.25
    return [first, second], found


# Seconds from the window's start to the minimum, and from the start of the other satellite's cache (a table
# built before, which the screening reuses) to the window's start: caches on which the tables' first minimum near
# the model's lies in the step after the model's, or two steps on.
STARTS = [(s, offset) for s in (3.0, 5.0, 10.0, 30.0) for offset in (306.0, 374.0)]


def test_a_slow_pair_is_reported_from_a_window_starting_seconds_before_it(slow):
    """The other satellite's table lies on a grid offset from the window's, so the two tables' errors share
    nothing and their minimum may lie steps from the model's, which the refinement still reaches."""
    tles, found = slow
    days, distance = found.closest()
    faults = []
    for before, offset in STARTS:
        start = days - before * SECOND
        end = start + 0.5
        pair = {(0, 1): Minima(found.separation, found.days, found.distances, start, end)}
        first, second = map(Satellite.from_tle, tles)
        second.get_ephemeris(epoch(start - offset * SECOND), epoch(end + STEP), TimeSpan.from_minutes(10.0))
        reported = approaches(first, second, start, end, distance + ABOVE)
        if not reported:
            faults.append("%g s before, cache %g s earlier: not reported" % (before, offset))
        faults += ["%g s before, cache %g s earlier: %s" % (before, offset, f)
                   for f in judged(reported, tles, pair, distance + ABOVE, start, end)]
    assert faults == []


def test_a_window_that_ends_just_before_a_slow_pair_s_minimum_reports_nothing(slow):
    """A second before the minimum the distance still falls: no minimum lies inside the window, whatever its
    start (and so its tables' grid), and none beyond it is reported."""
    tles, found = slow
    days, distance = found.closest()
    faults = []
    for seconds in range(0, 600, 61):
        end = days - SECOND
        start = end - 0.5 - seconds * SECOND
        pair = {(0, 1): Minima(found.separation, found.days, found.distances, start, end)}
        for threshold in (distance + ABOVE, 5.0):
            reported = approaches(*map(Satellite.from_tle, tles), start, end, threshold)
            faults += ["start %d s earlier, %g km: %s" % (seconds, threshold, f)
                       for f in judged(reported, tles, pair, threshold, start, end)]
    assert faults == []
