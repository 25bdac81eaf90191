"""Close-approach reports against a dense direct SGP4 scan of a generated catalogue: SGP4's positions leave the
perigee-to-apogee bands of the mean elements (short-period terms, drift, lunar-solar terms), so the orbit-size
screen must not rule out a pair by those bands."""

import pytest
from dense_scan import closest_approaches, generated_catalogue
from orbits import START, epoch, leo

from orvantis.bodies import Constellation, Satellite
from orvantis.elements import TLE
from orvantis.time import TimeSpan

T0, T1 = epoch(START), epoch(START + 1.0)
THRESHOLD = 5.0  # km
# The reports give SGP4's approaches, which the scan gives too: their distances agree to metres.
MARGIN = 0.010  # km
LEO, DEEP_SPACE = 2000, 100


def pair_of(approach):
    i, j = int(approach.primary_id[1:]), int(approach.secondary_id[1:])
    return min(i, j), max(i, j)


def mean_band_gap(first, second):
    """How far apart the perigee-to-apogee bands a(1 - e) .. a(1 + e) of two element sets lie (km)."""
    (a, e), (b, f) = first[:2], second[:2]
    return max(b * (1.0 - f) - a * (1.0 + e), a * (1.0 - e) - b * (1.0 + f), 0.0)


@pytest.fixture(scope="module")
def catalogue():
    elements = generated_catalogue(LEO + DEEP_SPACE, 25, DEEP_SPACE)
    # Read back from their lines, so that the system and the sgp4 package propagate the same rounded elements.
    tles = [TLE.from_lines(*leo(f"S{k}", *e, norad_id=k + 1).lines) for k, e in enumerate(elements)]
    truth = closest_approaches([t.lines for t in tles], START, START + 1.0, THRESHOLD + MARGIN)
    return elements, tles, truth


def test_the_pair_report_holds_every_approach_of_the_scan(catalogue):
    elements, tles, truth = catalogue
    c = Constellation()
    for k, tle in enumerate(tles):
        satellite = Satellite.from_tle(tle)
        satellite.id = f"S{k}"
        c[f"S{k}"] = satellite
    reported = {pair_of(a): a for a in c.get_ca_report_vs_many(T0, T1, THRESHOLD).close_approaches}

    real = {p for p, a in truth.items() if a.inside and a.distance < THRESHOLD - MARGIN}
    assert len(real) > 300
    assert sum(p[0] >= LEO for p in real) >= 3  # deep-space pairs
    # Pairs that the bands of the mean elements would rule out.
    assert sum(mean_band_gap(elements[i], elements[j]) > THRESHOLD for i, j in real) >= 5
    assert sorted(real - reported.keys()) == []
    beyond = sorted(p for p in reported if p not in truth)  # true minimum at or above THRESHOLD + MARGIN
    assert beyond == []
    for p, approach in reported.items():
        if truth[p].inside:
            assert approach.distance == pytest.approx(truth[p].distance, abs=MARGIN)


def test_a_pair_whose_mean_bands_are_apart(catalogue):
    """The single-pair search finds the approaches that the mean bands would rule out, with the same distance."""
    elements, tles, truth = catalogue
    real = [(a.distance, p) for p, a in truth.items() if a.inside and a.distance < THRESHOLD - MARGIN
            and mean_band_gap(elements[p[0]], elements[p[1]]) > THRESHOLD]
    for distance, (i, j) in sorted(real)[-3:]:
        found = Satellite.from_tle(tles[i]).get_close_approach(Satellite.from_tle(tles[j]), T0, T1, THRESHOLD)
        assert found is not None and found.distance == pytest.approx(distance, abs=MARGIN)


def test_bands_apart_leave_the_caches():
    """Radial bands farther apart than the threshold: none, and each cache holds what it held before."""
    low = Satellite.from_tle(leo("LOW", 7000.0, 0.001, 50.0, 0.0, 0.0, 0.0))
    high = Satellite.from_tle(leo("HIGH", 7030.0, 0.001, 50.0, 10.0, 0.0, 0.0))
    hourly = low.get_ephemeris(epoch(START + 3.0), epoch(START + 4.0), TimeSpan.from_hours(1.0))
    assert low.get_close_approach(high, T0, T1, 5.0) is None
    assert low.get_ephemeris(epoch(START + 3.0), epoch(START + 4.0), TimeSpan.from_hours(1.0)).number_of_states \
        == hourly.number_of_states == 25
    assert high.get_ephemeris(T0, T1, TimeSpan.from_days(1.0)).number_of_states == 5  # no table was left
    # Within reach of the bands the tables are built, searched and cached.
    assert low.get_close_approach(high, T0, T1, 40.0) is not None
    assert low.get_ephemeris(T0, T1, TimeSpan.from_days(1.0)).number_of_states == 145
    assert high.get_ephemeris(T0, T1, TimeSpan.from_days(1.0)).number_of_states == 145
