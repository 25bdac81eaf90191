"""Fleet screening: the pair reports, which search only the pairs that their broad phase finds, against the
exhaustive search of every pair by the single-satellite calls."""

import random

import pytest
from orbits import START, epoch, leo

from orvantis.bodies import Constellation, Satellite

T0, T1 = epoch(START), epoch(START + 1.0)


def crowded_fleet():
    """A few hundred LEO satellites full of approaches: each of eight groups of twelve leaves one node together
    in planes 3 degrees apart and meets at every node crossing, drifting apart through the day; six trains of
    ten fly a few kilometres apart in one plane; ten satellites fly the orbit of another; a hundred are spread
    at random, four of them eccentric."""
    rng = random.Random(4242)
    elements = []
    for g in range(8):
        elements += [(6900.0 + 40.0 * g, 0.0005, 40.0 + 3.0 * k, 45.0 * g, 0.0, 0.01 * k) for k in range(12)]
    for t in range(6):
        raan, inclination = 360.0 * rng.random(), 30.0 + 70.0 * rng.random()
        elements += [(7100.0 + 30.0 * t + 0.05 * k, 0.001, inclination, raan, 90.0, 0.03 * k) for k in range(10)]
    elements += [elements[13 * k] for k in range(10)]
    for k in range(100):
        eccentric = k % 25 == 0
        elements.append((7800.0 if eccentric else 6800.0 + 800.0 * rng.random(),
                         0.1 if eccentric else 0.01 * rng.random(), 180.0 * rng.random(), 360.0 * rng.random(),
                         360.0 * rng.random(), 360.0 * rng.random()))
    c = Constellation()
    for n, e in enumerate(elements):
        c[f"k{n}"] = Satellite.from_tle(leo(f"S{n}", *e))
    return c


def approach_fields(a):
    return a.primary_id, a.secondary_id, a.epoch.days_since_1950, a.distance


def proximity_fields(e):
    return (e.primary_id, e.secondary_id, e.start_epoch.days_since_1950, e.end_epoch.days_since_1950,
            e.minimum_distance, e.maximum_distance)


@pytest.fixture(scope="module")
def fleet():
    return crowded_fleet()


@pytest.mark.parametrize("threshold", [5.0, 60.0])
def test_reports_equal_the_search_of_every_pair(fleet, threshold):
    report = fleet.get_ca_report_vs_many(T0, T1, threshold)
    proximity = fleet.get_proximity_report_vs_many(T0, T1, threshold)

    # Every pair in key order, from the caches the reports filled.
    satellites = [fleet[key] for key in fleet.keys()]
    approaches, events = [], []
    for i, p in enumerate(satellites):
        for q in satellites[i + 1:]:
            found = p.get_close_approach(q, T0, T1, threshold)
            if found is not None:
                approaches.append(found)
            events += p.get_proximity_report(q, T0, T1, threshold).events
    assert len(approaches) > 100 and len(events) > 10
    assert [approach_fields(a) for a in report.close_approaches] == [approach_fields(a) for a in approaches]
    assert [proximity_fields(e) for e in proximity.events] == [proximity_fields(e) for e in events]


def test_a_threshold_near_the_largest_double_reports_every_pair():
    """Widened by such a threshold, every satellite's bounds cover the whole grid."""
    c = Constellation()
    for n in range(6):
        c[f"k{n}"] = Satellite.from_tle(leo(f"S{n}", 7000.0 + 100.0 * n, 0.001, 50.0 + n, 30.0 * n, 0.0, 40.0 * n))
    report = c.get_ca_report_vs_many(T0, T1, 1e308)
    proximity = c.get_proximity_report_vs_many(T0, T1, 1e308)
    satellites = [c[key] for key in c.keys()]
    pairs = [(p, q) for i, p in enumerate(satellites) for q in satellites[i + 1:]]
    assert [approach_fields(a) for a in report.close_approaches] == \
        [approach_fields(p.get_close_approach(q, T0, T1, 1e308)) for p, q in pairs]
    assert [proximity_fields(e) for e in proximity.events] == \
        [proximity_fields(e) for p, q in pairs for e in p.get_proximity_report(q, T0, T1, 1e308).events]
    assert len(report.close_approaches) == len(proximity.events) == 15
