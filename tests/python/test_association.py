"""Observation collections and the association of observations with satellites."""

import math

import numpy as np
import pytest
from concurrency import watch
from orbits import START, epoch, iss, leo, reference_positions, xyz

from orvantis.bodies import Constellation, Observatory, Satellite, Sensor
from orvantis.elements import TLE, CartesianVector, KeplerianElements, KeplerianState, TopocentricElements
from orvantis.enums import AssociationConfidence, ReferenceFrame, TimeSystem
from orvantis.time import TimeSpan
from orvantis.estimation import (
    CollectionAssociationReport,
    Observation,
    ObservationAssociation,
    ObservationCollection,
    ObservationResidual,
)

OBSERVER = CartesianVector(6378.0, 0.0, 0.0)


def observation(ra, dec, at=None, observer=OBSERVER, sensor=None):
    return Observation(sensor or Sensor(0.01), at or epoch(START), TopocentricElements(ra, dec), observer)


def unit(ra, dec):
    a, d = np.radians(ra), np.radians(dec)
    return np.array([np.cos(d) * np.cos(a), np.cos(d) * np.sin(a), np.sin(d)])


def ids(observations):
    return [o.id for o in observations]


@pytest.mark.parametrize("make,message", [
    (lambda: [], "No observations provided"),
    (lambda: [observation(1, 2), observation(1, 2, observer=CartesianVector(6378.0, 0.0, 1e-9))],
     "Observer positions do not match"),
    (lambda: [observation(1, 2, observer=CartesianVector(math.nan, 0.0, 0.0))], "Observer positions do not match"),
    (lambda: [observation(1, 2), observation(1, 2, at=epoch(START, TimeSystem.TAI))],
     "Observation epochs do not match"),
    (lambda: [observation(1, 2, at=epoch(math.nan))], "Observation epochs do not match"),
], ids=["empty", "positions", "position not a number", "time systems", "day count not a number"])
def test_refused_lists(make, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        ObservationCollection(make())


@pytest.mark.parametrize("call", [ObservationCollection, ObservationCollection.get_list])
@pytest.mark.parametrize("value", ["abc", 5, [observation(1, 2), "not an observation"]], ids=["text", "int", "item"])
def test_obs_must_be_a_sequence_of_observations(call, value):
    with pytest.raises(TypeError, match="^argument 'obs'"):
        call(value)
    with pytest.raises(TypeError, match="^argument 'obs'"):
        call(obs=value)


def test_attributes():
    first, second = observation(30.0, 10.0), observation(30.0, -10.0)
    c = ObservationCollection(obs=(first, second))
    assert c.epoch.days_since_1950 == START and c.epoch.time_system == TimeSystem.UTC
    assert ids(c.observations) == [first.id, second.id]
    c.observations[0].id = "changed"
    assert c.observations[0].id == first.id
    assert xyz(c.sensor_position).tolist() == [6378.0, 0.0, 0.0]
    mean = (unit(30.0, 10.0) + unit(30.0, -10.0)) / 2
    assert xyz(c.sensor_direction) == pytest.approx(mean, abs=1e-15)
    # Against the unscaled mean, whose length is cos 10°, the widest cosine is cos² 10°.
    assert c.field_of_view == pytest.approx(2 * math.degrees(math.acos(math.cos(math.radians(10.0)) ** 2)))
    assert c.field_of_view > 20.0
    for name in ("epoch", "observations", "field_of_view", "sensor_position", "sensor_direction"):
        with pytest.raises(AttributeError):
            setattr(c, name, getattr(c, name))


def test_get_list():
    a1 = observation(1, 1)
    a2 = Observation(a1.sensor, a1.epoch, TopocentricElements(2.0, 2.0), OBSERVER)
    b = observation(3, 3)
    elsewhere = Observation(b.sensor, b.epoch, TopocentricElements(3.0, 3.0), CartesianVector(6378.0, 1.0, 0.0))
    assert ObservationCollection.get_list([]) == []
    groups = ObservationCollection.get_list([a1, b, a2])
    assert sorted(ids(c.observations) for c in groups) == sorted([[a1.id, a2.id], [b.id]])
    # One sensor id at two places forms no collection; day counts that are not numbers are dropped.
    strays = [observation(4, 4, at=epoch(math.nan), sensor=a1.sensor) for _ in range(50)]
    groups = ObservationCollection.get_list([b, a1, elsewhere] + strays)
    assert [ids(c.observations) for c in groups] == [[a1.id]]


def test_creation_is_logged(run_python):
    # Levels are fixed at a logger's first record in a process: a fresh interpreter.
    process = run_python("""
        import logging
        from conftest import LogRecords
        from orvantis.bodies import Sensor
        from orvantis.elements import TLE, CartesianVector, TopocentricElements
        from orvantis.enums import TimeSystem
        from orvantis.estimation import Observation, ObservationCollection
        from orvantis.time import Epoch
        records = LogRecords()
        logger = logging.getLogger("orvantis.estimation.observation_collection")
        logger.addHandler(records)
        logger.setLevel(logging.DEBUG)
        e = Epoch.from_iso("2024-03-05T07:08:09.250", TimeSystem.UTC)
        sensor = Sensor(0.01)
        lines = [(0.0, 0.0), (180.0, 0.0)]
        ObservationCollection([Observation(sensor, e, TopocentricElements(*line), CartesianVector(1.0, 2.0, 3.0))
                               for line in lines])
        print(records.records)
    """)
    assert process.stdout.strip() == repr([(
        "DEBUG", "Created ObservationCollection with 2 observations at 2024-03-05T07:08:09.250 in a 180 deg "
        "field-of-view")])


def above(satellite, at, height=1000.0):
    """An observer `height` km beneath the satellite's position, toward the Earth's centre."""
    p = xyz(satellite.get_state_at_epoch(at).position)
    return CartesianVector(*(p * (1.0 - height / np.linalg.norm(p))))


def test_visibility_threshold():
    sat = Satellite.from_tle(iss())
    at = epoch(START + 0.3)
    observer = above(sat, at)
    line = (xyz(sat.get_state_at_epoch(at).position) - xyz(observer))
    spherical = CartesianVector(*line).to_spherical()
    ra, dec = spherical.right_ascension, spherical.declination
    # One observation: 1 degree around its line of sight.
    for offset, visible in [(0.0, True), (0.99, True), (1.01, False)]:
        assert ObservationCollection([observation(ra, dec + offset, at, observer)]).get_visibility(sat) is visible
    # Lines of sight 2θ apart: half the field of view around their unscaled mean.
    wide = ObservationCollection([observation(ra, dec + 20.0, at, observer), observation(ra, dec - 20.0, at, observer)])
    assert wide.field_of_view / 2 > 20.0 and wide.get_visibility(sat)
    assert not ObservationCollection([observation(ra, dec + 25.0, at, observer)]).get_visibility(sat)
    # A satellite at the sensor position is visible.
    at_satellite = sat.get_state_at_epoch(at).position
    assert ObservationCollection([observation(0.0, 0.0, at, at_satellite)]).get_visibility(sat)
    assert ObservationCollection([observation(ra, dec, at, observer)]).get_visibility(satellite=Satellite()) is False
    with pytest.raises(TypeError, match="^argument 'satellite'"):
        wide.get_visibility(iss())


def offset_observation(sat, at, observer, offset_km, sensor):
    """An observation from `observer` whose line of sight passes about offset_km from the satellite, north of it
    (south for a negative offset)."""
    line = xyz(sat.get_state_at_epoch(at).position) - xyz(observer)
    spherical = CartesianVector(*line).to_spherical()
    degrees = math.degrees(offset_km / np.linalg.norm(line))
    return Observation(sensor, at, TopocentricElements(spherical.right_ascension, spherical.declination + degrees),
                       observer)


@pytest.mark.parametrize("offset,confidence", [
    (3.0, AssociationConfidence.High),
    (30.0, AssociationConfidence.Medium),
    (300.0, AssociationConfidence.Low),
    (600.0, None),
])
def test_best_match_against_the_sgp4_package(offset, confidence):
    tle = iss()
    sat = Satellite.from_tle(tle)
    at = epoch(START + 0.3)
    observer = above(sat, at)
    sensor = Sensor(0.01)
    near = offset_observation(sat, at, observer, offset, sensor)
    nearer = offset_observation(sat, at, observer, offset * 0.999, sensor)
    farther = offset_observation(sat, at, observer, -offset * 1.2, sensor)  # on the other side
    c = ObservationCollection([near, nearer, farther])
    association = c.get_association(sat)
    if confidence is None:
        assert association is None
        return
    assert isinstance(association, ObservationAssociation)
    assert (association.observation_id, association.satellite_id) == (nearer.id, sat.id)
    assert association.confidence == confidence
    residual = association.residual
    assert isinstance(residual, ObservationResidual)
    # The observed direction placed at the satellite's distance, against the sgp4 package's position.
    s = reference_positions(tle, [at.days_since_1950])[0]
    o = xyz(observer)
    u = unit(nearer.right_ascension, nearer.declination)
    expected = np.linalg.norm(o + np.linalg.norm(s - o) * u - s)
    assert residual.range == pytest.approx(expected, abs=1e-4)
    assert residual.range == pytest.approx(offset * 0.999, rel=1e-2)  # a chord of the offset arc


def test_best_match_needs_an_element_set_and_a_satellite():
    c = ObservationCollection([observation(0.0, 0.0)])
    assert c.get_association(Satellite()) is None
    with pytest.raises(TypeError, match="^argument 'satellite'"):
        c.get_association(c)


def test_classes_without_constructors():
    for cls in (ObservationAssociation, CollectionAssociationReport):
        with pytest.raises(TypeError, match=f"^cannot create 'builtins.{cls.__name__}' instances$"):
            cls()


# ---- A scene: trains of satellites over three observatories, among a generated catalogue ----

def catalogue(count):
    return [leo(f"cat-{k}", 6778.0 + 37.0 * (k % 29), 0.001, 20.0 + 3.7 * (k % 31), 7.3 * k, 11.0 * k, 13.1 * k)
            for k in range(count)]


def train(j):
    """Three satellites 0.4 degree apart in mean anomaly: they cross a site's sky a few degrees apart."""
    return [leo(f"train-{j}-{m}", 7000.0, 0.001, 60.0, 100.0 * j, 0.0, 0.4 * m) for m in range(3)]


def stray_lines(site_position, lead, satellites, at, count=2):
    """Unit lines of sight 35 degrees from `lead`, each 500 km or more (as residuals go) from every satellite
    within 90 degrees of it, which the collection's view does not reach past."""
    positions = np.array([xyz(s.get_state_at_epoch(at).position) for s in satellites]) - site_position
    ranges = np.linalg.norm(positions, axis=1)
    near = positions @ lead / ranges > 0.0
    east = np.cross([0.0, 0.0, 1.0], lead)
    east /= np.linalg.norm(east)
    north = np.cross(lead, east)
    lines = []
    for turn in np.radians(np.arange(0.0, 360.0, 10.0)):
        u = lead + math.tan(math.radians(35.0)) * (math.cos(turn) * east + math.sin(turn) * north)
        u /= np.linalg.norm(u)
        residuals = np.linalg.norm(ranges[:, None] * u - positions, axis=1)
        if (residuals[near] >= 500.0).all():
            lines.append(u)
        if len(lines) == count:
            return lines
    raise AssertionError("no line of sight clear of every satellite")


def scene():
    """(constellation, collections, key of the satellite that each simulated observation shows, the ids of the
    two observations of no satellite). Each satellite is stored under "K" + its id."""
    satellites = [Satellite.from_tle(tle) for tle in catalogue(60)]
    sites = [Observatory(42.6, -71.5, 0.1), Observatory(-30.2, -70.7, 2.2), Observatory(35.0, 139.0, 0.05)]
    collections, source, strays = [], {}, set()
    for j, site in enumerate(sites):
        seen = [Satellite.from_tle(tle) for tle in train(j)]
        satellites += seen
        # The first minute at which the train's lead is 20 degrees above the site's geocentric horizon.
        minute = 0
        while True:
            at = epoch(START + minute / 1440.0)
            where = xyz(site.get_state_at_epoch(at).position)
            line = xyz(seen[0].get_state_at_epoch(at).position) - where
            if line @ where / np.linalg.norm(line) / np.linalg.norm(where) > math.sin(math.radians(20.0)):
                break
            minute += 1
        sensor = Sensor(0.01)
        observer = site.get_state_at_epoch(at).position
        obs = []
        for sat in seen:
            t = site.get_topocentric_to_satellite(at, sat, ReferenceFrame.TEME)
            obs.append(Observation(sensor, at, TopocentricElements(t.right_ascension, t.declination), observer))
            source[obs[-1].id] = "K" + sat.id
        if j == 0:
            for u in stray_lines(where, line / np.linalg.norm(line), satellites, at):
                spherical = CartesianVector(*u).to_spherical()
                obs.append(Observation(sensor, at, TopocentricElements(spherical.right_ascension,
                                                                       spherical.declination), observer))
                strays.add(obs[-1].id)
        collections.append(ObservationCollection(obs))
        assert collections[-1].field_of_view < 100.0
    constellation = Constellation()
    for sat in satellites:
        constellation.add("K" + sat.id, sat)
    return constellation, collections, source, strays


def test_each_satellite_finds_its_own_observation():
    constellation, collections, source, _ = scene()
    found = {}
    for key in constellation.keys():
        sat = constellation[key]
        for association in sat.get_associations(collections):
            assert association.satellite_id == sat.id
            found[association.observation_id] = ("K" + sat.id, association.confidence)
    assert found == {o: (key, AssociationConfidence.High) for o, key in source.items()}


def test_satellite_associations_follow_the_collections():
    constellation, collections, source, _ = scene()
    lead = constellation["Ktrain-1-0"]
    assert lead.get_associations([]) == []
    # Collections where the satellite is out of view contribute nothing; the others come in their order.
    found = lead.get_associations(collections=(collections[1], collections[0], collections[2], collections[1]))
    assert [source[a.observation_id] for a in found] == ["Ktrain-1-0", "Ktrain-1-0"]
    with pytest.raises(TypeError, match="^argument 'collections'"):
        lead.get_associations("abc")
    with pytest.raises(TypeError, match="^argument 'collections'"):
        lead.get_associations([collections[0], lead])


def pairs(report):
    """(observation id, satellite key, confidence text) of each association."""
    return {(a.observation_id, a.satellite_id, a.confidence.value) for a in report.associations}


def test_every_simulated_observation_is_associated_with_its_satellite():
    constellation, collections, source, strays = scene()
    reports = [c.get_association_report(satellites=constellation) for c in collections]
    assert set().union(*map(pairs, reports)) == {(o, key, "High") for o, key in source.items()}
    assert {o.id for r in reports for o in r.orphan_observations} == strays
    assert all(r.moving_satellite_ids == [] for r in reports)
    for report in reports:
        assert isinstance(report, CollectionAssociationReport)
        assert all(a.residual.range < 1e-6 for a in report.associations)
    with pytest.raises(TypeError, match="^argument 'satellites'"):
        collections[0].get_association_report(constellation["Ktrain-0-0"])


def test_reports_come_back_in_collection_order():
    constellation, (a, b, c), _, _ = scene()
    for order in ([a, b, c], (c, a, b)):
        reports = constellation.get_association_reports(order)
        assert [pairs(r) for r in reports] == [pairs(x.get_association_report(constellation)) for x in order]
        assert [ids(r.orphan_observations) for r in reports] == [
            ids(x.get_association_report(constellation).orphan_observations) for x in order]
    assert constellation.get_association_reports([]) == []
    for report, collection in zip(Constellation().get_association_reports(collections=[a, b, c]), [a, b, c]):
        assert report.associations == [] and report.moving_satellite_ids == []
        assert ids(report.orphan_observations) == ids(collection.observations)
    with pytest.raises(TypeError, match="^argument 'collections'"):
        constellation.get_association_reports("abc")
    with pytest.raises(TypeError, match="^argument 'collections'"):
        constellation.get_association_reports([a, constellation])


# A cache serves the station's states at a one-minute step; at ten minutes it would be kilometres off.
@pytest.mark.parametrize("minutes,cached", [(1.0, True), (10.0, False), (20.0, False)])
def test_cached_states_serve_the_reports_only_where_they_interpolate_closely(minutes, cached):
    tle = iss()
    sat = Satellite.from_tle(tle)
    sat.get_ephemeris(epoch(START), epoch(START + 0.5), TimeSpan.from_minutes(minutes))
    at = epoch(START + 0.3 + 0.37 / 1440.0)  # between the cache's states
    observer = above(sat, at)
    c = ObservationCollection([offset_observation(sat, at, observer, 1.0, Sensor(0.01))])
    constellation = Constellation()
    constellation.add(sat.id, sat)
    (association,) = c.get_association_report(constellation).associations
    (reports_association,) = constellation.get_association_reports([c])[0].associations
    assert reports_association.residual.range == association.residual.range
    # The best match of one satellite propagates with SGP4.
    direct = c.get_association(sat).residual.range
    if cached:
        assert association.residual.range != direct
        assert association.residual.range == pytest.approx(direct, abs=1e-3)
    else:
        # Propagated in the library's grid: the single state up to rounding.
        assert association.residual.range == pytest.approx(direct, abs=1e-9)


def step_in_the_constellation(c):
    return c.step_to_epoch(epoch(21455.0))


def step_the_satellite(c):
    s = c["a"]
    s.step_to_epoch(epoch(21455.0))
    c["a"] = s
    return c


def turn_the_plane(c):
    s = c["a"]
    k = s.keplerian_state
    s.keplerian_state = KeplerianState(k.epoch, KeplerianElements(k.semi_major_axis, k.eccentricity, k.inclination,
                                                                  k.raan + 0.01, k.argument_of_perigee,
                                                                  k.mean_anomaly), k.frame, k.type)
    c["a"] = s
    return c


def double_the_drag(c):
    s = c["a"]
    forces = s.force_properties
    forces.drag_coefficient *= 2.0
    s.force_properties = forces
    c["a"] = s
    return c


# A satellite given a new element set answers residuals and associations from it, whatever was asked before: equal
# to a fresh satellite of that set. A constellation's step keeps the satellite's cache of 30-s steps, which serves
# the set it was built from and lies 493 m from the set re-epoched 0.9 day before the instant asked; a satellite
# stepped or given new elements on its own sets its cache aside.
@pytest.mark.parametrize("change", [step_in_the_constellation, step_the_satellite, turn_the_plane, double_the_drag])
@pytest.mark.parametrize("asked_before", [False, True], ids=["fresh", "asked before"])
def test_a_new_element_set_answers_whatever_was_asked_before(change, asked_before):
    tle = TLE.from_lines("1 00041U          08266.00000000  .00000000  00000-0  10000-2 0    03",
                         "2 00041  51.6000  30.0000 0006000  40.0000  50.0000 15.55964880    08")
    at = epoch(21455.9)
    c = Constellation()
    c["a"] = Satellite.from_tle(tle)
    c.cache_ephemeris(epoch(21455.0), epoch(21456.0), TimeSpan.from_seconds(30.0))
    if asked_before:
        c["a"].get_residuals([tle.get_observation_at_epoch(at)])
    c = change(c)
    s = c["a"]
    fresh = Satellite.from_tle(s.to_tle())
    o = s.to_tle().get_observation_at_epoch(at)
    assert s.get_residuals([o])[0].range == fresh.get_residuals([o])[0].range < 1e-6
    alone = Constellation()
    alone["a"] = fresh
    (association,) = c.get_association_reports([ObservationCollection([o])])[0].associations
    (expected,) = alone.get_association_reports([ObservationCollection([o])])[0].associations
    assert (association.confidence, association.residual.range) == (expected.confidence, expected.residual.range)


# A satellite near lunar distance read from a six-hour cache: there SGP4's velocities stray from the derivative of
# its positions by metres per second, and the cache's cubics by tens of km between its states, so the cache does
# not serve. An observation 3 km from the sgp4 package's position grades the satellite High in the reports, as its
# own best match does.
def test_a_far_satellite_read_beside_a_coarse_cache_keeps_its_grade():
    tle = TLE.from_lines(*leo("far", 400000.0, 0.0, 20.0, 0.0, 0.0, 0.0).lines)
    sat = Satellite.from_tle(tle)
    sat.get_ephemeris(epoch(START), epoch(START + 2.0), TimeSpan.from_hours(6.0))
    days = START + 0.5 + 0.21 * 0.25  # between two states of the cache, where a stray velocity leads it farthest
    r = reference_positions(tle, [days])[0]
    observer = r * (6378.0 / np.linalg.norm(r))
    line = CartesianVector(*(r - observer)).to_spherical()
    north = math.degrees(3.0 / np.linalg.norm(r - observer))
    c = ObservationCollection([observation(line.right_ascension, line.declination + north, epoch(days),
                                           CartesianVector(*observer))])
    constellation = Constellation()
    constellation.add(sat.id, sat)
    (own,) = sat.get_associations([c])
    (pooled,) = constellation.get_association_reports([c])[0].associations
    assert own.confidence == pooled.confidence == AssociationConfidence.High
    assert pooled.residual.range == pytest.approx(3.0, abs=0.01)
    assert pooled.residual.range == pytest.approx(own.residual.range, abs=1e-9)


@pytest.mark.parametrize("offset,confidence", [
    (0.5, AssociationConfidence.High),
    (5.0, AssociationConfidence.Medium),
    (50.0, AssociationConfidence.Low),
    (150.0, None),
])
def test_one_observation_against_a_constellation(offset, confidence):
    target = Satellite.from_tle(iss())
    at = epoch(START + 0.3)
    observer = above(target, at)
    o = offset_observation(target, at, observer, offset, Sensor(0.01))
    constellation = Constellation()
    constellation.add("the-iss", target)
    constellation.add("blank", Satellite())
    for tle in catalogue(40):
        constellation.add("key-" + tle.id, Satellite.from_tle(tle))
    found = {a.satellite_id: a for a in o.get_associations(constellation=constellation)}
    if confidence is None:
        assert "the-iss" not in found
    else:
        assert found["the-iss"].confidence == confidence
        assert found["the-iss"].observation_id == o.id
        assert found["the-iss"].residual.range == pytest.approx(offset, rel=1e-2)
    # Every other satellite graded on its own: below 1, 10 and 100 km.
    for key, association in found.items():
        assert association.residual.range < 100.0
    assert o.get_associations(Constellation()) == []
    with pytest.raises(TypeError, match="^argument 'constellation'"):
        o.get_associations(target)


def test_the_constellation_can_be_read_but_not_changed_meanwhile():
    constellation, collections, _, _ = scene()
    for tle in catalogue(2000):
        constellation.add("more-" + tle.id, Satellite.from_tle(tle))
    o = collections[0].observations[0]
    counts = []
    probes = {"add": lambda: constellation.add("late", Satellite()),
              "keys": lambda: counts.append(len(constellation.keys()))}
    expected = {"add": {"Already borrowed"}, "keys": set()}
    assert watch(constellation.get_association_reports, (collections * 20,), probes, expected) == expected
    # The observation is held for reading too: its setters are refused meanwhile.
    probes["setter"] = lambda: setattr(o, "observed_satellite_id", None)
    expected["setter"] = {"Already borrowed"}
    assert watch(o.get_associations, (constellation,), probes, expected) == expected
    assert counts


def test_a_satellite_held_elsewhere_cannot_be_read():
    """While get_proximity_report runs without the interpreter lock, its satellite is held exclusively."""
    c = ObservationCollection([observation(0.0, 0.0)])
    a, b = Satellite.from_tle(iss()), Satellite.from_tle(iss())
    probes = {"get_visibility": lambda: c.get_visibility(a), "get_association": lambda: c.get_association(a)}
    expected = {name: {"Already mutably borrowed"} for name in probes}
    assert watch(a.get_proximity_report, (b, epoch(START), epoch(START + 200.0), 1.0), probes, expected) == expected
