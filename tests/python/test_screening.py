"""Close-approach screening of satellite pairs against a dense direct scan with the sgp4 package."""

import pytest

from crossing_pairs import GOLDEN, MINUTE, Pair, Separation, crossing_pairs, true_minimum
from orbits import START, epoch, leo
from orvantis.bodies import Satellite
from orvantis.elements import TLE

THRESHOLD = 1e5   # km: every approach is reported
NEAR = 100.0      # km
TOLERANCE = 1e-10  # day
STEP = 10.0 * MINUTE


def screen(first, second, start, end):
    return Satellite.from_tle(first).get_close_approach(Satellite.from_tle(second), epoch(start), epoch(end), THRESHOLD)


# Windows of 0.3 to 1 day keep the dense scans short; a third of the phased pairs cross within ten minutes of
# the window's end.
PAIRS = crossing_pairs(240, seed=2020, shortest=0.3, longest=1.0)


@pytest.fixture(scope="module")
def screened():
    """(pair, true minimum, reported approach, separation) of every generated pair."""
    rows = []
    for pair in PAIRS:
        separation = Separation(pair)
        rows.append((pair, true_minimum(pair, separation), screen(pair.first, pair.second, pair.start, pair.end),
                     separation))
    return rows


def test_every_approach_under_100_km_inside_the_window_is_found(screened):
    near = [row for row in screened if row[1].inside and row[1].distance < NEAR]
    in_last_part_step = [pair for pair, truth, _, _ in near
                         if truth.days > pair.start + (pair.end - pair.start) // STEP * STEP]
    assert len(near) > 100 and len(in_last_part_step) > 5  # the sample holds the cases that matter
    misses = []
    for pair, truth, ca, separation in near:
        days = ca.epoch.days_since_1950 if ca else None
        same = ca is not None and abs(days - truth.days) * 86400.0 <= 2.0 and abs(ca.distance - truth.distance) <= 1.0
        near_tie = ca is not None and separation(days)[0] - truth.distance < 0.5
        if not (same or near_tie):
            misses.append((pair.kind, truth, ca and (days, ca.distance)))
    assert misses == []


def test_no_reported_epoch_lies_outside_the_window(screened):
    outside = [(pair.start, pair.end, ca.epoch.days_since_1950) for pair, _, ca, _ in screened
               if ca is not None and not pair.start - TOLERANCE <= ca.epoch.days_since_1950 <= pair.end + TOLERANCE]
    assert outside == []


# Minutes from a crossing to the edges of a window that ends just before it or starts just after it: the
# distance only falls towards the end, or only rises from the start, and an edge is no close approach.
@pytest.mark.parametrize("start, end", [(-24.0, -0.5), (0.5, 24.0)])
def test_a_minimum_at_an_edge_of_the_window_is_no_approach(screened, start, end):
    pair, truth, _, _ = next(row for row in screened if row[0].kind == "phased" and row[1].inside)
    assert screen(pair.first, pair.second, truth.days + start * MINUTE, truth.days + end * MINUTE) is None
    assert "edge of the window" in Satellite.get_close_approach.__doc__
    signature = "($self, other, start_epoch, end_epoch, distance_threshold)"
    assert Satellite.get_close_approach.__text_signature__ == signature


# Ordinary pairs (elements of both, the window's start after START and its length in days), each with the
# epoch and distance of the approach that the search reported from its ten-minute tables before it handled
# approaches at step boundaries, in a window's last part-step and past a table's end: the same approach is
# found again, now at SGP4's own minimum near it, which the tables' interpolation had moved by up to 0.4 s and
# 0.6 km.
ORDINARY = [
    ((7463.1, 0.0009, 65.6, 52.4, 69.3, 334.0), (7455.2, 0.0002, 90.7, 231.0, 205.1, 135.5), 0.411, 1.479,
     21450.461664325914, 2618.9164906751303),
    ((6816.1, 0.0005, 63.8, 116.0, 270.5, 9.1), (6806.0, 0.0, 29.8, 348.2, 236.8, 154.2), 0.524, 2.746,
     21450.53598891851, 1249.69602526314),
    ((6985.1, 0.0007, 77.4, 226.7, 349.8, 119.8), (6976.9, 0.0002, 24.1, 76.6, 329.6, 302.5), 0.112, 2.208,
     21450.11382667923, 2117.070898475521),
    ((7163.4, 0.0007, 44.5, 346.1, 167.7, 226.1), (7164.2, 0.0002, 24.9, 148.1, 275.1, 293.5), 0.73, 1.226,
     21451.945938018165, 1543.4303074028178),
    ((7310.9, 0.0003, 95.1, 193.8, 292.2, 236.9), (7322.6, 0.0002, 66.0, 14.3, 288.6, 345.6), 0.854, 1.101,
     21450.875522393722, 1782.0323027802847),
    ((6858.4, 0.0006, 85.9, 289.3, 117.8, 259.9), (6862.5, 0.0009, 32.9, 9.6, 234.3, 77.3), 0.564, 2.89,
     21451.268380461974, 35.72570031564172),
    ((7284.8, 0.0008, 80.6, 259.7, 160.1, 136.1), (7289.5, 0.0, 87.5, 195.3, 139.5, 197.3), 0.722, 1.763,
     21452.43091700238, 2160.1227609072203),
    ((7582.2, 0.0009, 39.7, 141.9, 81.8, 45.0), (7565.1, 0.0005, 29.9, 63.5, 309.8, 174.3), 0.184, 2.34,
     21452.490901127418, 2777.066472021911),
    ((6808.9, 0.0006, 64.1, 26.7, 213.6, 80.0), (6803.7, 0.0009, 35.8, 163.5, 270.1, 254.6), 0.553, 2.614,
     21450.59022216574, 26.33132253588017),
    ((7519.8, 0.0006, 81.4, 270.1, 123.8, 92.5), (7515.4, 0.0005, 31.3, 158.9, 230.3, 48.9), 0.138, 1.347,
     21451.314101862554, 21.57948859557787),
    ((7014.0, 0.0, 34.7, 59.4, 170.8, 5.4), (7004.0, 0.0002, 41.6, 285.3, 66.3, 222.2), 0.406, 1.835,
     21451.25544048488, 16.941856210646772),
    ((7225.1, 0.0001, 41.9, 275.3, 218.9, 112.6), (7220.8, 0.0005, 89.0, 105.5, 272.8, 228.8), 0.74, 1.757,
     21450.749494586467, 665.2268765381237),
]


def minimum_near(separation, days, reach):
    """The smallest distance of a pair within `reach` days of `days`, by golden sections."""
    low, high = days - reach, days + reach
    for _ in range(80):
        left, right = high - GOLDEN * (high - low), low + GOLDEN * (high - low)
        if separation(left)[0] < separation(right)[0]:
            high = right
        else:
            low = left
    middle = (low + high) / 2.0
    return middle, separation(middle)[0]


@pytest.mark.parametrize("first, second, start, span, days, distance", ORDINARY)
def test_approaches_found_before_are_found_at_the_model_minimum(first, second, start, span, days, distance):
    a, b = (TLE.from_lines(*leo(name, *elements).lines) for name, elements in (("A", first), ("B", second)))
    ca = screen(a, b, START + start, START + start + span)
    t, d = minimum_near(Separation(Pair(a, b, 0.0, 0.0, "")), days, 60.0 / 86400.0)
    assert abs(t - days) * 86400.0 < 1.0  # the approach found before
    assert abs(ca.epoch.days_since_1950 - t) * 86400.0 < 0.005
    assert ca.distance == pytest.approx(d, rel=0, abs=1e-5)
    assert abs(distance - d) > 1e-3  # the tables' distance was not the model's
