"""Close approaches are the model's: on every orbit family the satellite reports give SGP4's closest approach of
the two element sets, against a dense scan with the sgp4 package (encounters.py). Fast crossings at eccentric
perigees and apogees, where the ten-minute tables' interpolation errs by kilometres; slow co-located and
co-moving pairs, whose straight-line estimate of the instant lies far outside every step; an object whose SGP4
fails inside the window; and a maneuver on an eccentric orbit."""

import numpy as np
import pytest
from sgp4.api import SGP4_ERRORS

from crossing_pairs import EARTH_RADIUS, SAMPLE, states
from encounters import (SECOND, TOLERANCE, alongside, element_set, flat_span, judged, meeting, minima, passage,
                        relative_speed, through)
from orbits import JD_OF_DAY_ZERO, START, epoch, satrec
from orvantis.bodies import Constellation, Satellite
from orvantis.elements import TLE
from orvantis.time import TimeSpan

GEOSTATIONARY = 42164.2          # km
THRESHOLD = 5.0                  # km
# The instant of a minimum is as sharp as the distance around it: a reported instant lies where the model's
# distance is within RISE of its minimum, or within INSTANT of that stretch. A fast crossing rises by RISE
# within milliseconds, a slow pair stays within it for minutes. INSTANT leaves room for the rounding of a day
# count (some 0.3 microseconds) and for the refinement's stop.
RISE = 0.001                     # km
INSTANT = 1e-3 * SECOND


def apsides(perigee, apogee):
    """(a km, e) of an orbit between two altitudes (km)."""
    low, high = EARTH_RADIUS + perigee, EARTH_RADIUS + apogee
    return (low + high) / 2.0, (high - low) / (high + low)


def constellation(tles):
    c = Constellation()
    for tle in tles:
        c[tle.id] = Satellite.from_tle(tle)
    return c


# Each call screens the first set against the others: a list of (index of the other, approach).
def by_satellites(tles, start, end, threshold):
    first = Satellite.from_tle(tles[0])
    found = [(k, first.get_close_approach(Satellite.from_tle(tle), epoch(start), epoch(end), threshold))
             for k, tle in enumerate(tles[1:], 1)]
    return [(k, a) for k, a in found if a is not None]


def by_report_vs_one(tles, start, end, threshold):
    index = {tle.id: k for k, tle in enumerate(tles)}
    report = constellation(tles[1:]).get_ca_report_vs_one(Satellite.from_tle(tles[0]), epoch(start), epoch(end),
                                                          threshold)
    assert all(a.primary_id == tles[0].id for a in report.close_approaches)
    return [(index[a.secondary_id], a) for a in report.close_approaches]


def by_report_vs_many(tles, start, end, threshold):
    index = {tle.id: k for k, tle in enumerate(tles)}
    report = constellation(tles).get_ca_report_vs_many(epoch(start), epoch(end), threshold)
    pairs = [(index[a.primary_id], index[a.secondary_id], a) for a in report.close_approaches]
    return [(max(i, j), a) for i, j, a in pairs if min(i, j) == 0]


CALLS = {"Satellite.get_close_approach": by_satellites, "Constellation.get_ca_report_vs_one": by_report_vs_one,
         "Constellation.get_ca_report_vs_many": by_report_vs_many}


def off_the_instant(days, separation, truth):
    """What is wrong with a reported instant (UTC day count) against the model's minimum (day count, distance):
    [] if nothing."""
    before, after = flat_span(separation, *truth, RISE)
    if truth[0] - before - INSTANT <= days <= truth[0] + after + INSTANT:
        return []
    return ["reported %.4f s from the minimum, which is flat within %.4f s before and %.4f s after"
            % ((days - truth[0]) * 86400.0, before * 86400.0, after * 86400.0)]


def off_the_minimum(approach, separation, truth):
    """What is wrong with a reported approach against the model's minimum (day count, distance): [] if nothing."""
    faults = off_the_instant(approach.epoch.days_since_1950, separation, truth)
    if abs(approach.distance - truth[1]) > TOLERANCE:
        faults.append("reported at %.4f km, the model's minimum is %.4f km" % (approach.distance, truth[1]))
    return faults


# ---- three scenes ----

def gto_through_a_low_circular_orbit():
    """A transfer orbit's perigee 0.3 km from a 237 km circular orbit, crossed at some 11 km/s in the middle of a
    ten-minute step, where the tables' interpolation is at its worst."""
    gto = element_set("GTO", *apsides(237.0, 35786.0), 27.0, 40.0, 178.0, 203.5)
    low = meeting("LOW", gto, passage(gto, START, START + 1.0, "perigee"), 0.0, 51.6, 0.3)
    return gto, low, 5.0, (0.29, 0.31), (11.0, 12.0)


def co_located_geostationary_pair():
    """Two geostationary satellites 6.5 km apart radially, passing abreast: their relative speed is 0.24 m/s
    (0.7 m/s drift in longitude)."""
    first = element_set("GEO-1", GEOSTATIONARY, 0.0002, 0.05, 80.0, 10.0, 150.0)
    second = alongside("GEO-2", first, START + 0.45, (6.5, 0.0, 0.0, 0.0, 0.0))
    return first, second, 10.0, (6.45, 6.55), (0.0002, 0.0003)


def co_moving_low_pair():
    """Two low satellites in one plane 1.2 km apart radially, passing abreast at 0.7 m/s."""
    first = element_set("LEO-1", 6878.0, 0.0012, 51.6, 30.0, 60.0, 10.0)
    second = alongside("LEO-2", first, START + 0.4, (1.2, 0.0, 0.0, 0.0, 0.0))
    return first, second, 5.0, (1.15, 1.25), (0.0006, 0.0008)


SCENES = {"GTO perigee through a low orbit": gto_through_a_low_circular_orbit,
          "co-located geostationary pair": co_located_geostationary_pair,
          "co-moving low pair": co_moving_low_pair}


@pytest.fixture(scope="module", params=SCENES)
def scene(request):
    """The two sets, the threshold and the model's closest approach over a day from START, which is what the
    scene says it is."""
    first, second, threshold, distances, speeds = SCENES[request.param]()
    found = minima([first, second], START, START + 1.0)[0, 1]
    truth = found.closest()
    assert distances[0] < truth[1] < distances[1]
    assert speeds[0] < relative_speed(first, second, truth[0]) < speeds[1]
    return (first, second), threshold, found.separation, truth


@pytest.mark.parametrize("call", CALLS)
def test_a_scene_is_reported_at_the_model_s_closest_approach(scene, call):
    tles, threshold, separation, truth = scene
    approaches = CALLS[call](list(tles), START, START + 1.0, threshold)
    assert len(approaches) == 1
    assert off_the_minimum(approaches[0][1], separation, truth) == []


# ---- minima that the signs of the range rate at a step's ends do not show ----

STEP = 10.0 / 1440.0             # day: the step of the screening tables


def range_rate(first, second, days):
    """Half the rate of the squared distance (km^2/s) of two sets at a UTC day count, by the sgp4 package."""
    (r1,), (v1,) = states(first, days)
    (r2,), (v2,) = states(second, days)
    return float(np.dot(r1 - r2, v1 - v2))


# Two low orbits over a day from 27103.75 whose distance rises, falls to 1,942 km and rises again within the
# ten-minute step that ends 1,200 s into the day: the range rate is positive at both of its ends.
WIDE = [("1 10060U          24075.25000000  .00000000  00000-0  69466-3 0    09",
         "2 10060  73.9375  61.8400 0001857 280.8597 296.4300 14.22377841    05"),
        ("1 10232U          24075.25000000  .00000000  00000-0  24094-4 0    09",
         "2 10232  84.0392  59.9186 0010021  85.6065 265.6850 13.42713532    01")]
WIDE_START = 27103.75


@pytest.fixture(scope="module")
def wide():
    tles = [TLE.from_lines(*lines) for lines in WIDE]
    found = minima(tles, WIDE_START, WIDE_START + 1.0)[0, 1]
    truth = found.closest()
    assert abs(truth[1] - 1942.16) < 0.005 and abs((truth[0] - WIDE_START) * 86400.0 - 1191.0) < 1.0
    step = WIDE_START + (truth[0] - WIDE_START) // STEP * STEP
    assert range_rate(*tles, step) > 0.0 and range_rate(*tles, step + STEP) > 0.0
    return tles, found.separation, truth


THRESHOLDS = {"5,000 km": lambda closest: 5000.0, "5 m above the minimum": lambda closest: closest + 0.005,
              "5 m below it": lambda closest: closest - 0.005}


@pytest.mark.parametrize("threshold", THRESHOLDS)
@pytest.mark.parametrize("call", CALLS)
def test_a_minimum_inside_a_step_is_found_whatever_the_range_rate_at_its_ends(wide, call, threshold):
    tles, separation, truth = wide
    approaches = CALLS[call](tles, WIDE_START, WIDE_START + 1.0, THRESHOLDS[threshold](truth[1]))
    if truth[1] < THRESHOLDS[threshold](truth[1]):
        assert len(approaches) == 1
        assert off_the_minimum(approaches[0][1], separation, truth) == []
    else:
        assert approaches == []


@pytest.fixture(scope="module")
def perigee_on_a_state():
    """The first scene's transfer orbit and low orbit, and the instant of their closest approach to the
    resolution of a day count: the root of the range rate by bisection."""
    gto, low, threshold, _, _ = gto_through_a_low_circular_orbit()
    found = minima([gto, low], START, START + 1.0)[0, 1]
    before, after = found.closest()[0] - SECOND, found.closest()[0] + SECOND
    assert range_rate(gto, low, before) < 0.0 < range_rate(gto, low, after)
    for _ in range(60):
        middle = (before + after) / 2.0
        before, after = (middle, after) if range_rate(gto, low, middle) < 0.0 else (before, middle)
    days = (before + after) / 2.0
    return [gto, low], threshold, found.separation, (days, float(found.separation(days)[0]))


# Windows that start a whole number of ten-minute steps before the transfer orbit's perigee passage by the low
# orbit, so that a state of both tables falls on the closest approach (up to the rounding of the day counts),
# within the tolerance of 1e-10 day that makes two instants one, or a hundredth of a second away.
@pytest.mark.parametrize("call", CALLS)
def test_a_minimum_on_a_state_of_the_tables_is_found(perigee_on_a_state, call):
    tles, threshold, separation, truth = perigee_on_a_state
    faults = []
    for steps in (1, 30, 100):
        for offset in (0.0, 5e-11, -5e-11, 0.01 * SECOND, -0.01 * SECOND):
            start = truth[0] - steps * STEP + offset
            approaches = CALLS[call](tles, start, start + 1.0, threshold)
            case = "%d steps before, %.1e day off" % (steps, offset)
            if len(approaches) != 1:
                faults.append("%s: %d approaches" % (case, len(approaches)))
                continue
            faults += ["%s: %s" % (case, fault) for fault in off_the_minimum(approaches[0][1], separation, truth)]
    assert faults == []


# ---- a table of constructed crossings ----

# Crossers of a primary, each passing the primary's point at the instant plus `late` seconds, `miss` km away
# across the relative velocity (in the direction `angle` degrees from the primary's radius), with its own
# eccentricity and argument of perigee: a loose train whose members drift past one another at metres per second.
TRAIN = [  # miss km, angle, eccentricity, argp, late s
    (0.2, 0.0, 0.0, 0.0, 0.0), (3.0, 60.0, 0.0002, 90.0, 0.3), (4.8, 200.0, 0.0001, 200.0, -0.4),
    (5.4, 120.0, 0.0003, 300.0, 0.7), (7.5, 280.0, 0.00015, 45.0, -0.9)]
# Neighbours of a geostationary primary, abreast of it at the instant: changes of a (km), e, i, raan, argp.
NEIGHBOURS = [(6.5, 0.0, 0.0, 0.0, 0.0), (-3.0, 0.00005, 0.0, 0.0, 0.0), (2.0, 0.0, 0.004, 0.0, 0.0),
              (-5.5, 0.0, 0.0, 0.005, 0.0), (4.0, 0.0001, 0.0, 0.0, 0.0)]

# name: primary's elements, B*, where the crossers meet it, their inclination and direction (northwards or not),
# the window's start (days from the sets' epoch) and length (no whole number of ten-minute steps).
FAMILIES = {
    "GTO perigee through LEO": ((*apsides(250.0, 35786.0), 27.0, 40.0, 178.0, 203.0), 0.0, "perigee",
                                (51.6, True), 0.0, 0.83),
    "Molniya perigee through LEO": ((26560.0, 0.74, 63.4, 100.0, 270.0, 30.0), 0.0, "perigee", (97.6, False),
                                    3.3, 0.77),
    "Molniya apogee through deep space": ((26560.0, 0.74, 63.4, 200.0, 270.0, 100.0), 0.0, "apogee",
                                          (75.0, True), 0.1, 0.9),
    "HEO perigee through LEO": ((*apsides(500.0, 120000.0), 63.0, 20.0, 280.0, 340.0), 0.0, "perigee",
                                (70.0, True), 0.0, 0.87),
    "GTO mid-altitude through MEO": ((*apsides(300.0, 35786.0), 7.0, 300.0, 180.0, 10.0), 0.0, 26560.0,
                                     (55.0, True), 2.6, 0.81),
    "geostationary neighbours": ((GEOSTATIONARY, 0.0002, 0.05, 80.0, 10.0, 150.0), 0.0, "apogee", None, 1.7,
                                 0.95),
    "decaying orbit through LEO": ((EARTH_RADIUS + 330.0, 0.002, 51.6, 60.0, 30.0, 0.0), 2e-3, "perigee",
                                   (82.0, True), 0.05, 0.79),
}


def family_sets(name):
    """(sets, start, end): the primary and its crossers, and the window."""
    elements, b_star, where, crossing, offset, span = FAMILIES[name]
    primary = element_set("P", *elements, b_star=b_star)
    start = START + offset
    end = start + span
    days = passage(primary, start, end, where)
    if crossing is None:
        crossers = [alongside(f"C{k}", primary, days, changes) for k, changes in enumerate(NEIGHBOURS)]
    else:
        inclination, northwards = crossing
        crossers = [meeting(f"C{k}", primary, days + late * SECOND, e, inclination, miss, angle, northwards, argp)
                    for k, (miss, angle, e, argp, late) in enumerate(TRAIN)]
    return [primary] + crossers, start, end


@pytest.fixture(scope="module")
def families():
    """{name: (sets, start, end, {(i, j): Minima})}"""
    found = {}
    for name in FAMILIES:
        tles, start, end = family_sets(name)
        found[name] = tles, start, end, minima(tles, start, end)
    return found


def test_the_table_holds_the_cases_that_matter(families):
    """Fast crossings and slow pairs below the threshold, and near misses just beyond it: three crossers of each
    primary below the threshold and two beyond, the geostationary neighbours aside."""
    fast, slow, beyond = 0, 0, 0
    for tles, _, _, found in families.values():
        for (i, j), pair_minima in found.items():
            closest = pair_minima.closest()
            if closest is None:
                continue
            speed = relative_speed(tles[i], tles[j], closest[0])
            if closest[1] < THRESHOLD - TOLERANCE:
                fast += speed > 1.0
                slow += speed < 0.01
            beyond += THRESHOLD + TOLERANCE <= closest[1] < THRESHOLD + 3.0
    crossings = sum(family[3] is not None for family in FAMILIES.values())
    assert fast >= 3 * crossings and slow >= 2 * len(FAMILIES) and beyond >= 2 * len(FAMILIES)


@pytest.mark.parametrize("name", FAMILIES)
def test_every_pair_of_a_family_is_screened_on_the_model(families, name):
    tles, start, end, found = families[name]
    index = {tle.id: k for k, tle in enumerate(tles)}
    report = constellation(tles).get_ca_report_vs_many(epoch(start), epoch(end), THRESHOLD)
    approaches = {}
    for a in report.close_approaches:
        i, j = index[a.primary_id], index[a.secondary_id]
        approaches[min(i, j), max(i, j)] = a
    assert judged(approaches, tles, found, THRESHOLD, start, end) == []


@pytest.mark.parametrize("call", ["Satellite.get_close_approach", "Constellation.get_ca_report_vs_one"])
def test_a_primary_against_its_crossers(families, call):
    """The primary of every family against its crossers, by the calls for one satellite."""
    faults = []
    for name, (tles, start, end, found) in families.items():
        approaches = {(0, k): a for k, a in CALLS[call](tles, start, end, THRESHOLD)}
        primary_pairs = {pair: m for pair, m in found.items() if pair[0] == 0}
        faults += ["%s: %s" % (name, fault) for fault in judged(approaches, tles, primary_pairs, THRESHOLD, start,
                                                                 end)]
    assert faults == []


# ---- an object whose SGP4 fails inside the window ----

def first_failure(tle, start, end):
    """The first 10-second sample of the window at which the sgp4 package fails for the set, and its error."""
    days = np.arange(start, end, SAMPLE)
    whole = np.floor(days)
    error, _, _ = satrec(tle).sgp4_array(whole + JD_OF_DAY_ZERO, days - whole)
    k = int(np.flatnonzero(error)[0])
    return float(days[k]), int(error[k])


@pytest.fixture(scope="module")
def decaying():
    """A low object whose drag brings it down a day after the window's start, and a crosser that passes it 3 m
    away half a day before: (decaying set, crosser, start, end, the model's minimum before the decay)."""
    start, end = START + 0.28, START + 1.65
    falling = element_set("FALLING", EARTH_RADIUS + 250.0, 0.001, 51.6, 10.0, 20.0, 30.0, b_star=0.01)
    decay, error = first_failure(falling, start, end)
    assert error in (1, 6) and 0.95 < decay - start < 1.05, SGP4_ERRORS[error]
    crosser = meeting("CROSSER", falling, decay - 0.5, 0.0, 97.75, 0.003)
    found = minima([falling, crosser], start, decay - SAMPLE)[0, 1]
    truth = found.closest()
    assert truth[1] < 0.005 and abs(truth[0] - (decay - 0.5)) < SECOND
    return falling, crosser, start, end, found.separation, truth


DECAY_CALLS = {
    "Satellite.get_close_approach": lambda f, c, s, e: by_satellites([f, c], s, e, THRESHOLD),
    "Satellite.get_close_approach of the crosser": lambda f, c, s, e: by_satellites([c, f], s, e, THRESHOLD),
    "Constellation.get_ca_report_vs_one": lambda f, c, s, e: by_report_vs_one([f, c], s, e, THRESHOLD),
    "Constellation.get_ca_report_vs_one of the crosser": lambda f, c, s, e: by_report_vs_one([c, f], s, e,
                                                                                            THRESHOLD),
    "Constellation.get_ca_report_vs_many": lambda f, c, s, e: by_report_vs_many([f, c], s, e, THRESHOLD),
}


@pytest.mark.parametrize("call", DECAY_CALLS)
def test_an_object_is_screened_up_to_its_decay(decaying, call):
    falling, crosser, start, end, separation, truth = decaying
    approaches = DECAY_CALLS[call](falling, crosser, start, end)
    assert len(approaches) == 1
    assert off_the_minimum(approaches[0][1], separation, truth) == []


def test_a_decaying_object_still_has_no_ephemeris_over_the_window(decaying):
    falling, _, start, end, _, _ = decaying
    satellite = Satellite.from_tle(falling)
    assert satellite.get_ephemeris(epoch(start), epoch(end), TimeSpan.from_minutes(10.0)) is None
    assert satellite.get_ephemeris(epoch(start), epoch(start + 0.5), TimeSpan.from_minutes(10.0)) is not None


# ---- a maneuver on an eccentric orbit ----

def test_a_maneuver_is_reported_at_the_model_s_closest_approach():
    """A Molniya element set and a later one whose eccentricity grew by 0.002 in a burn five minutes past
    perigee: they meet there at 6.5 m/s, and the maneuver's instant is that of their closest approach."""
    now = element_set("MOLNIYA", 26560.0, 0.74, 63.4, 100.0, 270.0, 30.0)
    start, end = START, START + 1.0
    burn = passage(now, start, end, "perigee") + 300.0 * SECOND
    (p,), (v,) = states(now, burn)
    later = through("MOLNIYA", 0.742, 63.4, p, burn, v[2] > 0.0, argp=270.0)
    found = minima([now, later], start, end)[0, 1]
    truth = found.closest()
    assert truth[1] < 0.01 and abs(truth[0] - burn) < 5.0 * SECOND
    assert 0.006 < relative_speed(now, later, truth[0]) < 0.007

    event = Satellite.from_tle(now).get_maneuver_event(Satellite.from_tle(later), epoch(start), epoch(end), 5.0, 1.0)
    assert event is not None and event.satellite_id == now.id
    assert off_the_instant(event.epoch.days_since_1950, found.separation, truth) == []
