"""Constellations: the store and mapping protocol, fleet states and ephemerides, fleet-wide reports."""

import inspect
import math

import numpy as np
import pytest
from concurrency import watch
from orbits import START, epoch, iss, leo, reference_positions, xyz

import orvantis
from orvantis.bodies import Constellation, Observatory, Satellite
from orvantis.catalogs import TLECatalog
from orvantis.elements import TopocentricElements
from orvantis.enums import ReferenceFrame, TimeSystem
from orvantis.propagation import PropagationBackend
from orvantis.time import TimeSpan

T0, T1 = epoch(START), epoch(START + 1.0)
TEN_MINUTES = TimeSpan.from_minutes(10.0)


def fleet_member(k):
    """Crossing planes at altitudes 50 km apart, which drift against one another; every fourth satellite trails
    the one before in its plane by one degree (about 120 km)."""
    trailing = k % 4 == 3
    plane = k - 1 if trailing else k
    return Satellite.from_tle(leo(f"S{k}", 7000.0 + 50.0 * (plane % 5), 0.001, 45.0 + 10.0 * (plane % 3),
                                  40.0 * (plane % 9), 0.0, 23.0 * plane + (1.0 if trailing else 0.0)))


def fleet(n):
    """n satellites under the keys k0, k1, ... (their ids are S0, S1, ...)."""
    c = Constellation()
    for k in range(n):
        c[f"k{k}"] = fleet_member(k)
    return c


def fields_of(records, *names):
    return [tuple(getattr(r, name) for name in names) for r in records]


def approach_fields(a):
    return a.primary_id, a.secondary_id, a.epoch.days_since_1950, a.distance


def proximity_fields(e):
    return (e.primary_id, e.secondary_id, e.start_epoch.days_since_1950, e.end_epoch.days_since_1950,
            e.minimum_distance, e.maximum_distance)


# ---- store and mapping protocol ----

def test_empty_constellation():
    c = Constellation()
    assert (c.count, c.name, c.keys(), len(c), list(c)) == (0, None, [], 0, [])
    with pytest.raises(TypeError):
        Constellation(1)
    assert Constellation.is_gpu_available() is False and c.is_gpu_available() is False


def test_items_are_copies():
    c = Constellation()
    s = Satellite.from_tle(iss())
    c["station"] = s
    assert c.count == 1 and len(c) == 1 and "station" in c
    first, second = c["station"], c.get("station")
    assert first is not second and first.id == s.id == second.id
    for changed in (first, second, s):
        changed.name = "renamed"
        changed.norad_id = 7
    assert c["station"].name is None and c["station"].norad_id == 25544

    c.add("station", s)
    assert c.count == 1
    c.add("again", s)
    assert c.count == 2 and sorted(c.keys()) == ["again", "station"] and sorted(c) == ["again", "station"]
    assert c.get(s.id) is None and s.id not in c  # found under its keys, not its id


def test_absent_keys_deletion_and_iteration():
    c = fleet(3)
    with pytest.raises(KeyError) as error:
        c["absent"]
    assert error.value.args == ("Invalid key: absent",)
    assert c.get("absent") is None and c.remove("absent") is None and c.count == 3
    with pytest.raises(NotImplementedError, match="^can't delete item$"):
        del c["k0"]
    with pytest.raises(NotImplementedError, match="^can't delete item$"):
        del c["absent"]
    assert "k0" in c
    c.remove("k0")
    assert "k0" not in c
    for key in c:
        c.remove(key)
    assert c.count == 0
    c.add("x", Satellite())
    assert c.clear() is None and c.keys() == []


@pytest.mark.parametrize("call, text", [
    (lambda c: 5 in c, "argument 'key': 'int' object cannot be converted to 'str'"),
    (lambda c: c.get(5), "argument 'satellite_id': 'int' object cannot be converted to 'str'"),
    (lambda c: c[5], "argument 'satellite_id': 'int' object cannot be converted to 'str'"),
    (lambda c: c.remove(None), "argument 'satellite_id': 'NoneType' object cannot be converted to 'str'"),
    (lambda c: c.add("k", 5), "argument 'sat': 'int' object cannot be cast as 'Satellite'"),
    (lambda c: c.add(5, Satellite()), "argument 'satellite_id': 'int' object cannot be converted to 'str'"),
    (lambda c: c.__setitem__("k", 5), "argument 'state': 'int' object cannot be cast as 'Satellite'"),
    (lambda c: setattr(c, "name", 5), "argument 'name': 'int' object cannot be converted to 'str'"),
    (lambda c: c.step_to_epoch(5.0), "argument 'epoch': 'float' object cannot be cast as 'Epoch'"),
    (lambda c: c.get_plot_data(T0, T1, 5.0), "argument 'step': 'float' object cannot be cast as 'TimeSpan'"),
])
def test_argument_type_errors(call, text):
    c = fleet(1)
    with pytest.raises(TypeError) as error:
        call(c)
    assert str(error.value) == text
    assert c.keys() == ["k0"]


def test_from_tle_catalog(tmp_path):
    path = tmp_path / "sets.tle"
    sets = (("ISS (ZARYA)", iss()), ("LOW", leo("L", 7000.0, 0.001, 50.0, 0.0, 0.0, 0.0)))
    path.write_text("".join(f"{name}\n{tle.lines[0]}\n{tle.lines[1]}\n" for name, tle in sets))
    catalog = TLECatalog.from_tle_file(str(path))
    c = Constellation.from_tle_catalog(catalog)
    assert c.name == str(path) and sorted(c.keys()) == sorted(catalog.keys())
    for key in c:
        s, set_ = c[key], catalog[key]
        assert (s.id, s.name, s.norad_id) == (key, set_.name, set_.norad_id) and set_.id == key
        assert xyz(s.get_state_at_epoch(T1).position).tolist() == xyz(set_.get_state_at_epoch(T1).position).tolist()
    assert sorted(c[key].name for key in c) == ["ISS (ZARYA)", "LOW"]
    assert catalog.count == 2

    empty = TLECatalog()
    empty.name = "nothing"
    from_empty = c.from_tle_catalog(catalog=empty)
    assert (from_empty.count, from_empty.name) == (0, "nothing")
    with pytest.raises(TypeError, match="^argument 'catalog': "):
        Constellation.from_tle_catalog(c)


def test_name_attribute():
    c = Constellation()
    c.name = "fleet"
    assert c.name == "fleet"
    c.name = None
    assert c.name is None
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del c.name
    with pytest.raises(AttributeError):
        c.count = 3


def test_subclass_of_satellite_is_stored_as_a_satellite():
    class Tracked(Satellite):
        pass

    c = Constellation()
    tracked = Tracked()
    tracked.id = "tracked"
    c["t"] = tracked
    assert type(c["t"]) is Satellite and c["t"].id == "tracked"


def test_text_signatures_and_docstrings():
    assert Constellation.__text_signature__ == "()"
    assert str(inspect.signature(Constellation.add)) == "(self, /, satellite_id, sat)"
    assert str(inspect.signature(Constellation.get_states_at_epochs)) == "(self, /, epochs, backend=None)"
    assert str(inspect.signature(Constellation.is_gpu_available)) == "()"
    summaries = {
        "get_states_at_epochs": "Get states at multiple epochs using batch propagation (GPU-accelerated when "
                                "available)",
        "get_batch_ephemeris": "Get batch ephemeris for all satellites",
        "cache_ephemeris": "Cache ephemeris for all satellites in the constellation",
        "is_gpu_available": "Check if GPU acceleration is available",
    }
    for name, summary in summaries.items():
        doc = getattr(Constellation, name).__doc__
        assert doc.splitlines()[0] == summary, name
    assert "Dictionary mapping satellite ID to list of states (one per epoch)" in \
        Constellation.get_states_at_epochs.__doc__
    # The behaviour kept as it is, where a user could trip on it.
    assert Constellation.__doc__.startswith("Satellites stored under text keys")
    for note in ("grows with the square of the fleet", "leaves each satellite's cached ephemeris in place",
                 "as a walk through the satellites one after the other"):
        assert note in Constellation.__doc__
    assert "square of the fleet" in Constellation.get_ca_report_vs_many.__doc__
    assert "square of the fleet" in Constellation.get_proximity_report_vs_many.__doc__
    assert "keep the ephemeris cached before the step" in Constellation.step_to_epoch.__doc__
    assert "Residuals and associations answer from the new element set" in Constellation.step_to_epoch.__doc__


# ---- fleet states and ephemerides ----

def test_states_at_one_and_many_epochs():
    c = fleet(3)
    c["blank"] = Satellite()
    at = epoch(START + 0.3)
    states = c.get_states_at_epoch(at)
    assert sorted(states) == ["blank", "k0", "k1", "k2"] and states["blank"] is None
    tle = leo("S1", 7050.0, 0.001, 55.0, 40.0, 0.0, 23.0)
    reference = reference_positions(tle, [START + 0.3, START + 0.7])
    assert xyz(states["k1"].position) == pytest.approx(reference[0], abs=1e-3)  # the lines round the elements
    assert states["k1"].epoch == at and states["k1"].frame == ReferenceFrame.TEME

    epochs = [at, epoch(START + 0.7)]
    default = c.get_states_at_epochs(epochs)
    assert default["blank"] == [None, None]
    assert np.array([xyz(s.position) for s in default["k1"]]) == pytest.approx(reference, abs=1e-3)
    for backend_call in (lambda: c.get_states_at_epochs(epochs, backend=PropagationBackend.Cpu),
                         lambda: c.get_states_at_epochs(tuple(epochs), PropagationBackend.Auto)):
        again = backend_call()
        assert {k: [None if s is None else xyz(s.position).tolist() for s in v] for k, v in again.items()} == \
            {k: [None if s is None else xyz(s.position).tolist() for s in v] for k, v in default.items()}
    assert c.get_states_at_epochs([]) == {"blank": [], "k0": [], "k1": [], "k2": []}
    assert Constellation().get_states_at_epochs(epochs) == {}
    with pytest.raises(TypeError, match="^argument 'epochs': "):
        c.get_states_at_epochs("epochs")
    with pytest.raises(TypeError, match="^argument 'backend': "):
        c.get_states_at_epochs(epochs, backend=1)
    with pytest.raises(TypeError, match="^argument 'epochs': "):
        c.get_states_at_epochs([at, 1.0])


def test_batch_ephemeris_grid():
    c = fleet(1)
    minute = TimeSpan.from_minutes(1.0).in_days()
    grid = c.get_batch_ephemeris(T0, epoch(START + 60 * minute), TimeSpan.from_minutes(25.0))["k0"]
    assert [s.epoch.days_since_1950 for s in grid] == [START, START + 25 * minute, START + 2 * (25 * minute)]
    assert len(c.get_batch_ephemeris(T1, T0, TEN_MINUTES)["k0"]) == 1
    assert len(c.get_batch_ephemeris(T0, T1, TimeSpan.from_days(float("nan")))["k0"]) == 1
    assert len(c.get_batch_ephemeris(T0, T1, TEN_MINUTES)["k0"]) == 145
    tai = c.get_batch_ephemeris(epoch(START, TimeSystem.TAI), epoch(START + 0.5), TimeSpan.from_hours(6.0))["k0"]
    assert [s.epoch.time_system for s in tai] == [TimeSystem.TAI] * 3
    for step in (0.0, -1.0):
        with pytest.raises(ValueError, match="^Step must be positive$"):
            c.get_batch_ephemeris(T0, T1, TimeSpan.from_days(step))
    with pytest.raises(ValueError, match="^Start and end must be finite$"):
        c.get_batch_ephemeris(T0, epoch(math.inf), TEN_MINUTES)


def test_ephemerides_are_cached_and_reused():
    c = fleet(2)
    c["blank"] = Satellite()
    first = c.get_ephemeris(T0, T1, TimeSpan.from_hours(3.0))
    assert first["blank"] is None
    assert first["k0"].number_of_states == 9 and first["k0"].get_satellite_id() == "S0"
    # The span is a whole number of steps, so the caches cover it and answer whatever the step.
    second = c.get_ephemeris(start_epoch=T0, end_epoch=T1, step_size=TEN_MINUTES)
    assert second["k0"].number_of_states == 9
    assert c["k0"].get_ephemeris(T0, T1, TEN_MINUTES).number_of_states == 9  # copies share the cache
    assert c.cache_ephemeris(T0, epoch(START + 2.0), TimeSpan.from_hours(6.0)) is None
    assert c["k1"].get_ephemeris(T0, T1, TEN_MINUTES).number_of_states == 9


# Spans whose start cannot be read in the end's time system, so that they have no length to build over.
UNMEASURABLE_SPANS = [
    (epoch(START, TimeSystem.TT), T1, "Conversion from TT to UTC not implemented"),
    (epoch(START, TimeSystem.TAI), epoch(START + 1.0, TimeSystem.TT), "Conversion from TAI to TT not implemented"),
    (epoch(START, TimeSystem.UT1), epoch(START + 1.0, TimeSystem.TAI), "Conversion from UT1 to TAI not implemented"),
    (epoch(-1.0), epoch(0.0), "Conversion from UTC to UTC not implemented"),
]


@pytest.mark.parametrize("call", [
    lambda c, a, b, s: c.get_ephemeris(a, b, s),
    lambda c, a, b, s: c.cache_ephemeris(a, b, s),
])
def test_ephemeris_requests_that_cannot_end_are_refused(call):
    c = fleet(2)
    for step in (0.0, -1.0, float("nan")):
        with pytest.raises(ValueError, match="^Step must be positive$"):
            call(c, T0, T1, TimeSpan.from_days(step))
    for start, end in ((T0, T0), (T1, T0), (T0, epoch(START + 1e-6, TimeSystem.TAI))):
        with pytest.raises(ValueError, match="^End must be after start$"):
            call(c, start, end, TEN_MINUTES)
    for start, end in ((T0, epoch(math.inf)), (epoch(-math.inf), T1)):
        with pytest.raises(ValueError, match="^Start and end must be finite$"):
            call(c, start, end, TEN_MINUTES)
    for start, end, message in UNMEASURABLE_SPANS:
        with pytest.raises(ValueError, match=f"^{message}$"):
            call(c, start, end, TEN_MINUTES)
    with pytest.raises(ValueError, match="^Step must be positive and large enough to advance the epoch$"):
        call(c, T0, T1, TimeSpan.from_days(1e-20))
    assert c["k0"].get_ephemeris(T0, T1, TimeSpan.from_days(1.0)).number_of_states == 5  # no cache was left


def test_plot_data():
    c = fleet(2)
    c["blank"] = Satellite()
    plots = c.get_plot_data(T0, T1, TimeSpan.from_hours(6.0))
    assert sorted(plots) == ["k0", "k1"]
    assert plots["k1"].satellite_id == "S1" and len(plots["k1"].epochs) == 5
    for step in (0.0, -1.0, float("nan")):
        with pytest.raises(ValueError, match="^Step must be positive$"):
            c.get_plot_data(T0, T1, TimeSpan.from_days(step))
    with pytest.raises(ValueError, match="^Start and end must be finite$"):
        c.get_plot_data(T0, epoch(math.inf), TimeSpan.from_hours(6.0))
    assert len(c.get_plot_data(T1, T0, TimeSpan.from_hours(6.0))["k0"].epochs) == 1


def test_step_to_epoch():
    c = fleet(2)
    c.name = "fleet"
    c["blank"] = Satellite()
    c.cache_ephemeris(T0, T1, TimeSpan.from_hours(6.0))
    later = epoch(START + 2.0)
    stepped = c.step_to_epoch(later)
    assert stepped is not c and stepped.name == "fleet" and sorted(stepped) == ["k0", "k1"]
    assert "blank" in c and c["blank"].keplerian_state is None
    for side in (c, stepped):
        s = side["k0"]
        assert s.id == "S0"
        assert s.to_tle().epoch.days_since_1950 == pytest.approx(later.days_since_1950, abs=1e-8)
        assert s.get_ephemeris(T0, T1, TEN_MINUTES).number_of_states == 5  # the cache of before the step
    assert Constellation().step_to_epoch(later).count == 0


# ---- reports ----

def test_reports_equal_pairwise_satellite_calls():
    c = fleet(24)
    c["twin"] = c["k5"]
    d = 400.0
    report = c.get_ca_report_vs_many(T0, T1, d)
    proximity = c.get_proximity_report_vs_many(T0, T1, distance_threshold=d)
    assert (report.start, report.end, report.distance_threshold) == (T0, T1, d)

    keys = c.keys()
    approaches, events = [], []
    for i in range(len(keys)):
        for j in range(i + 1, len(keys)):
            p, q = c[keys[i]], c[keys[j]]
            found = p.get_close_approach(q, T0, T1, d)
            if found is not None:
                approaches.append(found)
            events += p.get_proximity_report(q, T0, T1, d).events
    assert len(approaches) >= 10 and len(events) >= 6
    assert [approach_fields(a) for a in report.close_approaches] == [approach_fields(a) for a in approaches]
    assert [proximity_fields(e) for e in proximity.events] == [proximity_fields(e) for e in events]
    assert ("S5", "S5", 0.0) in [(a.primary_id, a.secondary_id, a.distance) for a in report.close_approaches]


def test_close_approach_against_a_dense_sgp4_scan():
    c = fleet(16)
    report = c.get_ca_report_vs_many(T0, T1, 100.0)
    assert report.close_approaches
    tles = {f"S{k}": c[f"k{k}"].to_tle() for k in range(16)}
    for approach in report.close_approaches[:3]:
        t = approach.epoch.days_since_1950
        days = t + np.arange(-6000, 6001) / 864000.0  # every 0.1 s within ten minutes
        d = np.linalg.norm(reference_positions(tles[approach.primary_id], days)
                           - reference_positions(tles[approach.secondary_id], days), axis=1)
        k = int(d.argmin())
        assert 0 < k < len(days) - 1
        assert approach.distance == pytest.approx(d[k], abs=1.0)
        assert (t - days[k]) * 86400.0 == pytest.approx(0.0, abs=2.0)


def test_one_against_the_constellation():
    c = fleet(12)
    sat = c["k3"]
    report = c.get_ca_report_vs_one(sat, T0, T1, 1000.0)
    assert report.close_approaches and {a.primary_id for a in report.close_approaches} == {"S3"}
    assert "S3" not in [a.secondary_id for a in report.close_approaches]
    expected = set()
    for key in c:
        other = c[key]
        if other.id != sat.id:
            found = Satellite.get_close_approach(c["k3"], other, T0, T1, 1000.0)
            if found is not None:
                expected.add(approach_fields(found))
    assert {approach_fields(a) for a in report.close_approaches} == expected

    proximity = c.get_proximity_report_vs_one(sat, T0, T1, 400.0)
    assert [e.secondary_id for e in proximity.events] == [
        c[k].id for k in c.keys() if c["k3"].get_proximity_report(c[k], T0, T1, 400.0).events]
    assert "S3" in [e.secondary_id for e in proximity.events]


def test_horizon_report_equals_single_satellite_reports():
    c = Constellation()
    for k in range(6):
        c[f"m{k}"] = Satellite.from_tle(leo(f"M{k}", 15000.0, 0.01, 55.0, 60.0 * k, 0.0, 47.0 * k))
    c["equatorial"] = Satellite.from_tle(leo("EQ", 7000.0, 0.001, 0.0, 0.0, 0.0, 0.0))  # below a site at 40 N
    site = Observatory(40.0, -105.0, 1.6)
    min_duration = TimeSpan.from_minutes(30.0)
    report = c.get_horizon_access_report(site, T0, T1, 10.0, min_duration)
    assert report.elevation_threshold == 10.0 and report.duration_threshold.in_minutes() == pytest.approx(30.0)
    expected = []
    for key in c.keys():
        expected += c[key].get_observatory_access_report([site], T0, T1, 10.0, min_duration).accesses
    assert len(expected) >= 3
    fields = ("satellite_id", "observatory_id")
    assert fields_of(report.accesses, *fields) == fields_of(expected, *fields)
    assert [(a.start.epoch.days_since_1950, a.end.epoch.days_since_1950) for a in report.accesses] == \
        [(a.start.epoch.days_since_1950, a.end.epoch.days_since_1950) for a in expected]
    assert "EQ" not in [a.satellite_id for a in report.accesses]
    # Its ephemerides step by half the minimum duration when that is below ten minutes: ten-minute caches are
    # replaced, as the class says.
    c.cache_ephemeris(T0, T1, TEN_MINUTES)
    assert c["m0"].get_ephemeris(T0, T1, TEN_MINUTES).number_of_states == 145
    c.get_horizon_access_report(site, T0, T1, 10.0, TEN_MINUTES)
    assert c["m0"].get_ephemeris(T0, T1, TEN_MINUTES).number_of_states == 289
    assert "horizon report half the minimum duration when that is shorter" in " ".join(Constellation.__doc__.split())
    for bad in (0.0, -1.0, float("nan")):
        with pytest.raises(ValueError, match="^min_duration must be greater than zero$"):
            c.get_horizon_access_report(site, T0, T1, 10.0, TimeSpan.from_days(bad))
    with pytest.raises(TypeError, match="^argument 'site': "):
        c.get_horizon_access_report("site", T0, T1, 10.0, min_duration)


def test_maneuvers_matched_by_key():
    def member(sid, a, raan, anomaly):
        return Satellite.from_tle(leo(sid, a, 0.0, 50.0, raan, 0.0, anomaly))

    now, later = Constellation(), Constellation()
    now["burnt"], later["burnt"] = member("M", 7000.0, 0.0, 0.0), member("M", 7001.0, 0.0, 0.05)
    now["coasting"], later["coasting"] = member("C", 7000.0, 90.0, 0.0), member("C", 7000.0, 90.0, 0.0)
    now["renamed"], later["other key"] = member("R", 7000.0, 180.0, 0.0), member("R", 7001.0, 180.0, 0.05)
    report = now.get_maneuver_events(later, T0, T1, 10.0, 0.1)
    assert (report.distance_threshold, report.velocity_threshold) == (10.0, 0.1)
    expected = [now[k].get_maneuver_event(later[k], T0, T1, 10.0, 0.1) for k in now.keys() if k in later]
    expected = [m for m in expected if m is not None]
    assert len(expected) == 1
    assert [(m.satellite_id, m.epoch.days_since_1950, xyz(m.delta_v).tolist()) for m in report.maneuvers] == \
        [(m.satellite_id, m.epoch.days_since_1950, xyz(m.delta_v).tolist()) for m in expected]
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        now.get_maneuver_events(now, T0, T1, 10.0, 0.1)
    with pytest.raises(TypeError, match="^argument 'future_sats': "):
        now.get_maneuver_events([], T0, T1, 10.0, 0.1)


@pytest.mark.parametrize("call", [
    lambda c, a, b: c.get_ca_report_vs_one(Satellite.from_tle(iss()), a, b, 10.0),
    lambda c, a, b: c.get_ca_report_vs_many(a, b, 10.0),
    lambda c, a, b: c.get_proximity_report_vs_one(Satellite.from_tle(iss()), a, b, 10.0),
    lambda c, a, b: c.get_proximity_report_vs_many(a, b, 10.0),
    lambda c, a, b: c.get_horizon_access_report(Observatory(0.0, 0.0, 0.0), a, b, 10.0, TEN_MINUTES),
    lambda c, a, b: c.get_maneuver_events(fleet(1), a, b, 10.0, 1.0),
])
def test_reports_refuse_spans_that_do_not_advance(call):
    c = fleet(2)
    for start, end in ((T0, T0), (T1, T0)):
        with pytest.raises(ValueError, match="^End must be after start$"):
            call(c, start, end)
    for start, end in ((T0, epoch(math.inf)), (epoch(-math.inf), T1)):
        with pytest.raises(ValueError, match="^Start and end must be finite$"):
            call(c, start, end)
    for start, end, message in UNMEASURABLE_SPANS:
        with pytest.raises(ValueError, match=f"^{message}$"):
            call(c, start, end)
    assert call(c, epoch(START, TimeSystem.TAI), epoch(START + 0.1)).end == epoch(START + 0.1)
    report = call(c, T0, epoch(START + 0.1))
    assert report.start == T0


# Every report and search taking a distance threshold (km), with the threshold as its last argument.
DISTANCE_THRESHOLD_CALLS = {
    "Constellation.get_ca_report_vs_one": lambda c, d: c.get_ca_report_vs_one(Satellite.from_tle(iss()), T0, T1, d),
    "Constellation.get_ca_report_vs_many": lambda c, d: c.get_ca_report_vs_many(T0, T1, d),
    "Constellation.get_proximity_report_vs_one":
        lambda c, d: c.get_proximity_report_vs_one(Satellite.from_tle(iss()), T0, T1, d),
    "Constellation.get_proximity_report_vs_many": lambda c, d: c.get_proximity_report_vs_many(T0, T1, d),
    "Constellation.get_maneuver_events": lambda c, d: c.get_maneuver_events(fleet(2), T0, T1, d, 1.0),
    "Constellation.detect_cross_tags": lambda c, d: c.detect_cross_tags(c["k0"], [], T0, T1, d, None),
    "Satellite.get_close_approach": lambda c, d: c["k0"].get_close_approach(c["k1"], T0, T1, d),
    "Satellite.get_proximity_report": lambda c, d: c["k0"].get_proximity_report(c["k1"], T0, T1, d),
    "Satellite.get_maneuver_event": lambda c, d: c["k0"].get_maneuver_event(c["k1"], T0, T1, d, 1.0),
    "Ephemeris.get_close_approach": lambda c, d: fleet_member(0).get_ephemeris(T0, T1, TEN_MINUTES).get_close_approach(
        fleet_member(1).get_ephemeris(T0, T1, TEN_MINUTES), d),
}


@pytest.mark.parametrize("call", DISTANCE_THRESHOLD_CALLS.values(), ids=DISTANCE_THRESHOLD_CALLS.keys())
def test_distance_thresholds_no_search_can_mean_are_refused(call):
    c = fleet(2)
    # Refused before any work: no ephemeris is built and cached for the span.
    for threshold in (float("nan"), -float("nan"), -1e-300, -1.0, -math.inf):
        with pytest.raises(ValueError, match="^Distance threshold must be a number of zero or more$"):
            call(c, threshold)
    assert c["k0"].get_ephemeris(T0, T1, TimeSpan.from_days(1.0)).number_of_states == 5
    for threshold in (0.0, -0.0, 10.0, math.inf):
        call(c, threshold)


def test_empty_and_single_reports():
    for c in (Constellation(), fleet(1)):
        assert c.get_ca_report_vs_many(T0, T1, 1e5).close_approaches == []
        assert c.get_proximity_report_vs_many(T0, T1, 1e5).events == []
    empty = Constellation()
    assert empty.get_horizon_access_report(Observatory(0.0, 0.0, 0.0), T0, T1, 0.0, TEN_MINUTES).accesses == []
    assert empty.get_maneuver_events(Constellation(), T0, T1, 1.0, 1.0).maneuvers == []
    assert empty.get_ca_report_vs_one(Satellite(), T0, T1, 1.0).close_approaches == []


# ---- borrows while the interpreter lock is released ----

def test_borrow_table_during_long_calls():
    c = fleet(150)
    long_span = (T0, epoch(START + 3.0))
    expected = {"keys": {"Already mutably borrowed"}, "add": {"Already borrowed"}}
    probes = {"keys": c.keys, "add": lambda: c.add("x", Satellite())}
    assert watch(c.get_ca_report_vs_many, (*long_span, 1.0), probes, expected) == expected

    # A shared borrow: reading members work meanwhile.
    reader = fleet(200)
    epochs = [epoch(START + k / 1000.0) for k in range(2000)]
    counts = []
    expected = {"add": {"Already borrowed"}, "keys": set()}
    probes = {"add": lambda: reader.add("x", Satellite()), "keys": lambda: counts.append(len(reader.keys()))}
    assert watch(reader.get_states_at_epochs, (epochs,), probes, expected) == expected
    assert counts

    sat = Satellite.from_tle(iss())
    expected = {"sat": {"Already mutably borrowed"}}
    assert watch(c.get_ca_report_vs_one, (sat, *long_span, 1e4), {"sat": lambda: sat.id}, expected) == expected


SHARED = {"keys": set(), "add": {"Already borrowed"}}
EXCLUSIVE = {"keys": {"Already mutably borrowed"}, "add": {"Already borrowed"}}
TWO_DAYS = (T0, epoch(START + 2.0))


@pytest.mark.parametrize("call, expected", [
    (lambda c, other: c.get_batch_ephemeris(*TWO_DAYS, TimeSpan.from_minutes(1.0)), SHARED),
    (lambda c, other: c.get_ephemeris(*TWO_DAYS, TimeSpan.from_minutes(1.0)), EXCLUSIVE),
    (lambda c, other: c.cache_ephemeris(*TWO_DAYS, TimeSpan.from_minutes(1.0)), EXCLUSIVE),
    (lambda c, other: c.get_proximity_report_vs_one(Satellite.from_tle(iss()), *TWO_DAYS, 1.0), EXCLUSIVE),
    (lambda c, other: c.get_proximity_report_vs_many(*TWO_DAYS, 1.0), EXCLUSIVE),
    (lambda c, other: c.get_horizon_access_report(Observatory(40.0, -105.0, 1.6), *TWO_DAYS, 10.0, TEN_MINUTES),
     EXCLUSIVE),
    (lambda c, other: c.get_maneuver_events(other, *TWO_DAYS, 1.0, 1.0), EXCLUSIVE),
], ids=["get_batch_ephemeris", "get_ephemeris", "cache_ephemeris", "get_proximity_report_vs_one",
        "get_proximity_report_vs_many", "get_horizon_access_report", "get_maneuver_events"])
def test_each_fleet_call_holds_the_constellation_as_its_borrow_says(call, expected):
    c, other = fleet(150), fleet(150)
    probes = {"keys": c.keys, "add": lambda: c.add("x", Satellite())}
    assert watch(call, (c, other), probes, expected) == expected


# ---- the field-of-view report of an observatory ----

def test_field_of_view_report_against_the_search_it_wraps():
    site = Observatory(30.0, -100.0, 0.5)
    at = epoch(START + 0.25)
    c = fleet(40)
    c["iss"] = Satellite.from_tle(iss())
    c["blank"] = Satellite()
    axis = site.get_topocentric_to_satellite(at, c["k7"], ReferenceFrame.TEME)
    p = xyz(site.get_state_at_epoch(at).position)
    a = xyz(axis.observed_direction)
    threshold = 40.0
    expected = set()
    for key in c.keys():
        state = c[key].get_state_at_epoch(at)
        if state is None:
            continue
        d = xyz(state.position) - p
        angle = math.degrees(math.acos(np.clip(np.dot(d, a) / (np.linalg.norm(d) * np.linalg.norm(a)), -1.0, 1.0)))
        if angle <= threshold:
            expected.add(key)
    assert "k7" in expected and 1 < len(expected) < 40

    teme = site.get_field_of_view_report(at, axis, threshold, c, ReferenceFrame.TEME)
    assert {candidate.satellite_id for candidate in teme.candidates} == expected  # the keys, not the ids
    assert teme.fov_angle == threshold and teme.epoch == at and teme.reference_frame == ReferenceFrame.TEME
    assert xyz(teme.sensor_position) == pytest.approx(p, abs=1e-9)
    j2000 = site.get_field_of_view_report(epoch=at, sensor_direction=axis, angular_threshold=threshold, sats=c,
                                          reference_frame=ReferenceFrame.J2000)
    by_key = {candidate.satellite_id: candidate.direction for candidate in j2000.candidates}
    for candidate in teme.candidates:
        for frame, direction in ((ReferenceFrame.TEME, candidate.direction),
                                 (ReferenceFrame.J2000, by_key[candidate.satellite_id])):
            view = site.get_topocentric_to_satellite(at, c[candidate.satellite_id], frame)
            assert (direction.right_ascension, direction.declination, direction.range) == (
                view.right_ascension, view.declination, view.range)
        assert by_key[candidate.satellite_id].right_ascension != candidate.direction.right_ascension
        assert xyz(by_key[candidate.satellite_id].observed_direction).tolist() == \
            xyz(candidate.direction.observed_direction).tolist()
    assert site.get_field_of_view_report(at, axis, threshold, Constellation(), ReferenceFrame.TEME).candidates == []


def test_field_of_view_report_refuses_other_frames():
    site = Observatory(30.0, -100.0, 0.5)
    c = fleet(3)
    for frame in (ReferenceFrame.ECR, ReferenceFrame.EFG):
        with pytest.raises(orvantis.InternalError, match="^FieldOfViewReport only supports J2000 and TEME reference "
                                                         r"frames\.$"):
            site.get_field_of_view_report(T0, TopocentricElements(0.0, 0.0), 10.0, c, frame)
    assert c.count == 3 and c.keys()
    site.name = "usable"
    with pytest.raises(TypeError, match="^argument 'sats': "):
        site.get_field_of_view_report(T0, TopocentricElements(0.0, 0.0), 10.0, [], ReferenceFrame.TEME)
