"""Sensors, observatories, horizon states and accesses."""

import datetime
import math
import re

import numpy as np
import pytest
from orbits import ISS_1, ISS_2, START, epoch, iss, xyz
from skyfield.api import EarthSatellite, load, wgs84

from orvantis.bodies import Constellation, Observatory, Satellite, Sensor
from orvantis.elements import (CartesianVector, Ephemeris, HorizonElements, HorizonState,
                               TopocentricElements, TopocentricState)
from orvantis.enums import ReferenceFrame, TimeSystem
from orvantis.events import FieldOfViewReport, HorizonAccess, HorizonAccessReport
from orvantis.time import TimeSpan

UUID = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")


def test_sensor():
    s = Sensor(angular_noise=1)
    assert s.angular_noise == 1.0 and UUID.match(s.id) and s.id != Sensor(1).id
    assert (s.name, s.range_noise, s.range_rate_noise, s.angular_rate_noise) == (None, None, None, None)
    s.range_noise = 0.5
    for name in ("range_noise", "name"):
        with pytest.raises(TypeError, match=name):
            setattr(s, name, None)
    assert s.range_noise == 0.5 and s.name is None
    with pytest.raises(AttributeError):
        s.angular_noise = 2.0
    with pytest.raises(AttributeError, match="can't delete attribute"):
        del s.id
    with pytest.raises(TypeError, match="angular_noise"):
        Sensor("x")


def test_observatory():
    o = Observatory(latitude=1, longitude=2, altitude=3)
    assert (o.latitude, o.longitude, o.altitude, o.name, o.sensors) == (1.0, 2.0, 3.0, None, [])
    assert UUID.match(o.id)
    sensor = Sensor(0.002)
    o.add_sensor(sensor)
    sensor.name = "changed"
    o.sensors[0].name = "changed too"
    assert o.sensors[0].name is None and o.sensors[0].id == sensor.id
    o.name = "site"
    o.name = None
    assert o.name is None
    with pytest.raises(TypeError, match="site_id"):
        o.id = 5
    e = epoch(START + 0.25)
    state = o.get_state_at_epoch(e)
    assert xyz(state.velocity).tolist() == [0.0, 0.0, 0.0] and state.frame == ReferenceFrame.TEME
    assert state.epoch == e
    east = Observatory(0.0, 90.0, 0.0)
    assert east.get_theta(e) == pytest.approx(Observatory(0.0, 0.0, 0.0).get_theta(e) + math.pi / 2, abs=1e-12)
    back = Observatory.from_cartesian_state(state)
    assert (back.latitude, back.longitude, back.altitude) == pytest.approx((1.0, 2.0, 3.0), abs=1e-6)


def test_topocentric_to_satellite():
    o = Observatory(42.6, -71.5, 0.1)
    sat = Satellite.from_tle(iss())
    e = epoch(START + 0.3)
    teme = o.get_topocentric_to_satellite(e, sat, ReferenceFrame.TEME)
    d = xyz(sat.get_state_at_epoch(e).position) - xyz(o.get_state_at_epoch(e).position)
    assert teme.range == pytest.approx(np.linalg.norm(d), abs=1e-6)
    assert xyz(teme.observed_direction) == pytest.approx(d / np.linalg.norm(d), abs=1e-9)
    j2000 = o.get_topocentric_to_satellite(e, sat, ReferenceFrame.J2000)
    assert j2000.right_ascension != teme.right_ascension
    blank = Satellite()
    with pytest.raises(RuntimeError, match="^Unable to calculate topocentric elements from observatory " + o.id +
                       " to satellite " + blank.id + " at epoch Epoch { days_since_1950: 21450.3, time_system: UTC }$"):
        o.get_topocentric_to_satellite(e, blank, ReferenceFrame.TEME)


def test_horizon_conversions_round_trip():
    o = Observatory(-33.9, 18.4, 0.05)
    sat = Satellite.from_tle(iss())
    e = epoch(START + 0.41)
    site = o.get_state_at_epoch(e)
    target = sat.get_state_at_epoch(e)
    horizon = HorizonState.from_teme_states(site, target)
    assert horizon.epoch == e
    assert all(isinstance(v, float) for v in (horizon.range, horizon.range_rate, horizon.azimuth_rate,
                                              horizon.elevation_rate))
    topo = TopocentricState.from_horizon_state(horizon, o)
    direct = o.get_topocentric_to_satellite(e, sat, ReferenceFrame.TEME)
    assert topo.right_ascension == pytest.approx(direct.right_ascension, abs=1e-8)
    assert topo.declination == pytest.approx(direct.declination, abs=1e-8)
    assert topo.range == horizon.range
    assert topo.range_rate == pytest.approx(direct.range_rate, abs=1e-8)
    assert topo.right_ascension_rate == pytest.approx(direct.right_ascension_rate, abs=1e-9)
    back = HorizonState.from_topocentric_state(topo, o)
    assert (back.azimuth, back.elevation) == pytest.approx((horizon.azimuth, horizon.elevation), abs=1e-6)
    assert back.range == horizon.range and back.range_rate is None and back.elevation_rate is None
    bare = TopocentricState.from_horizon_state(HorizonState(e, HorizonElements(30.0, 40.0)), o)
    assert (bare.range, bare.range_rate, bare.right_ascension_rate, bare.declination_rate) == (None,) * 4
    assert np.linalg.norm(xyz(bare.elements.observed_direction)) == pytest.approx(1.0)


def test_horizon_accesses_against_skyfield():
    ts = load.timescale(builtin=True)
    satellite = EarthSatellite(ISS_1, ISS_2, "ISS", ts)
    lat, lon, alt = 40.0, -105.0, 1.6
    start, end = epoch(START), epoch(START + 1.0)
    # Day count 0 is 1949-12-31T00:00 UTC.
    t0 = ts.utc(1949, 12, 31 + START)
    t1 = ts.utc(1949, 12, 31 + START + 1.0)
    times, events = satellite.find_events(wgs84.latlon(lat, lon, elevation_m=alt * 1000.0), t0, t1,
                                          altitude_degrees=10.0)
    day_zero = datetime.datetime(1949, 12, 31, tzinfo=datetime.timezone.utc)
    days = [(t.utc_datetime() - day_zero).total_seconds() / 86400.0 for t in times]
    rises = [d for d, kind in zip(days, events) if kind == 0]
    sets = [d for d, kind in zip(days, events) if kind == 2]
    passes = [(r, min(s for s in sets if s > r)) for r in rises if any(s > r for s in sets)]
    assert len(passes) >= 3

    sat = Satellite.from_tle(iss())
    site = Observatory(lat, lon, alt)
    report = sat.get_observatory_access_report([site], start, end, 10.0, TimeSpan.from_seconds(20.0))
    accesses = report.accesses
    assert len(accesses) == len(passes)
    for access, (rise, set_) in zip(accesses, passes):
        assert access.start.epoch.days_since_1950 * 86400 == pytest.approx(rise * 86400, abs=3.0)
        assert access.end.epoch.days_since_1950 * 86400 == pytest.approx(set_ * 86400, abs=3.0)
        assert access.start.elevation == pytest.approx(10.0, abs=1e-3)
        assert access.observatory_id == site.id and access.satellite_id == sat.id
    assert report.elevation_threshold == 10.0 and report.duration_threshold.in_seconds() == pytest.approx(20.0)
    assert (report.start, report.end) == (start, end)


def test_access_report_arguments():
    sat = Satellite.from_tle(iss())
    site = Observatory(40.0, -105.0, 1.6)
    start, end = epoch(START), epoch(START + 1.0)
    for bad in (TimeSpan.from_days(0.0), TimeSpan.from_days(-1.0), TimeSpan.from_days(float("nan"))):
        with pytest.raises(ValueError, match="min_duration must be greater than zero"):
            sat.get_observatory_access_report([site], start, end, 10.0, bad)
    with pytest.raises(TypeError, match="min_duration"):
        sat.get_observatory_access_report([site], start, end, 10.0, 60.0)
    with pytest.raises(TypeError, match="observatories"):
        sat.get_observatory_access_report("site", start, end, 10.0, TimeSpan.from_minutes(1.0))
    assert Satellite().get_observatory_access_report([site], start, end, 10.0, TimeSpan.from_minutes(1.0)) is None
    # Four hours as the shortest access: no ISS pass lasts that long, and the screening still ran on a
    # ten-minute ephemeris (145 states over the day).
    assert sat.get_observatory_access_report((site,), start, end, 0.0, TimeSpan.from_hours(4.0)).accesses == []
    assert sat.get_ephemeris(start, end, TimeSpan.from_hours(4.0)).number_of_states == 145
    with pytest.raises(TypeError):
        HorizonAccessReport()
    with pytest.raises(TypeError):
        HorizonAccess()


def test_ephemeris_horizon_accesses():
    sat = Satellite.from_tle(iss())
    e = epoch(START)
    high = sat.get_state_at_epoch(e)
    below = Observatory(-(90.0 - 1e-9), 0.0, 0.0).get_state_at_epoch(e)  # never sees much of anything
    ephemeris = Ephemeris("sat", None, high)
    beneath = Observatory.from_cartesian_state(high)
    beneath.altitude = 0.0
    site = Ephemeris("site", None, beneath.get_state_at_epoch(e))
    accesses = ephemeris.get_horizon_accesses(site, 10.0, TimeSpan.from_minutes(5.0))
    assert len(accesses) == 1  # overhead at the one epoch: always above
    access = accesses[0]
    assert access.satellite_id == "sat" and access.observatory_id == "site"
    assert access.start.elevation == pytest.approx(90.0, abs=1e-3)
    access.start = HorizonState(e, HorizonElements(1.0, 2.0))
    assert access.start.azimuth == 1.0 and access.satellite_id == "sat"
    assert ephemeris.get_horizon_accesses(Ephemeris("s", None, below), 10.0, TimeSpan.from_minutes(5.0)) == []
    for bad in (0.0, -1.0, float("nan")):
        with pytest.raises(ValueError, match="min_duration must be greater than zero"):
            ephemeris.get_horizon_accesses(site, 10.0, TimeSpan.from_days(bad))


def test_field_of_view_report_class():
    e = epoch(START)
    direction = TopocentricElements(10.0, 20.0)
    direction.range = 700.0
    for frame in (ReferenceFrame.J2000, ReferenceFrame.TEME):
        report = FieldOfViewReport(e, CartesianVector(1.0, 2.0, 3.0), direction, 1.5, frame)
        assert report.candidates == [] and report.fov_angle == 1.5 and report.reference_frame == frame
        assert report.sensor_direction.range == 700.0 and report.sensor_direction.right_ascension == 10.0
        assert xyz(report.sensor_position).tolist() == [1.0, 2.0, 3.0]


def test_screening_reports_for_a_hand_built_pair():
    """Two satellites a few kilometres apart on one orbit, and two sites: the proximity report bounds their
    separation as a dense SGP4 scan does, and the access report lists the first site's passes first."""
    from orbits import leo, reference_positions

    lead_tle = leo("lead", 6790.0, 0.001, 51.6, 250.0, 130.0, 340.0)
    trail_tle = leo("trail", 6790.0, 0.001, 51.6, 250.0, 130.0, 339.95)
    lead, trail = Satellite.from_tle(lead_tle), Satellite.from_tle(trail_tle)
    start, end = epoch(START), epoch(START + 0.5)
    report = lead.get_proximity_report(trail, start, end, 50.0)
    assert len(report.events) == 1
    event = report.events[0]
    days = np.linspace(START, START + 0.5, 2001)
    separation = np.linalg.norm(reference_positions(lead_tle, days) - reference_positions(trail_tle, days), axis=1)
    assert event.minimum_distance == pytest.approx(separation.min(), abs=0.05)
    assert event.maximum_distance == pytest.approx(separation.max(), abs=0.05)
    assert lead.get_proximity_report(trail, start, end, separation.max() - 1.0).events == []

    north, south = Observatory(51.5, -0.1, 0.0), Observatory(-35.3, 149.1, 0.6)
    accesses = lead.get_observatory_access_report([north, south], start, end, 5.0,
                                                  TimeSpan.from_minutes(1.0)).accesses
    sites = [a.observatory_id for a in accesses]
    assert set(sites) == {north.id, south.id}
    assert sites == sorted(sites, key=[north.id, south.id].index)
    for site in (north, south):
        alone = lead.get_observatory_access_report([site], start, end, 5.0, TimeSpan.from_minutes(1.0)).accesses
        mine = [a for a in accesses if a.observatory_id == site.id]
        assert [a.start.epoch.days_since_1950 for a in alone] == [a.start.epoch.days_since_1950 for a in mine]


TT_TO_UT1 = "^Conversion from TT to UT1 not implemented$"


def test_horizon_searches_refuse_states_in_tt():
    """Azimuth and elevation need a Greenwich angle, which TT epochs have none of: refused as ValueError, and a
    refused report leaves no TT ephemeris behind to fail the next report in UTC."""
    site = Observatory(42.6, -71.5, 0.1)
    start, end = epoch(START), epoch(START + 0.5)
    tt_start, tt_end = epoch(START, TimeSystem.TT), epoch(START + 0.5, TimeSystem.TT)
    minute = TimeSpan.from_minutes(1.0)
    expected = Satellite.from_tle(iss()).get_observatory_access_report([site], start, end, 10.0, minute).accesses
    assert expected

    sat = Satellite.from_tle(iss())
    with pytest.raises(ValueError, match=TT_TO_UT1):
        sat.get_observatory_access_report([site], tt_start, tt_end, 10.0, minute)
    again = sat.get_observatory_access_report([site], start, end, 10.0, minute).accesses
    assert [a.start.epoch for a in again] == [a.start.epoch for a in expected]

    # A TT ephemeris the caller cached, which covers the UTC day counts as stored, is refused by the search.
    sat = Satellite.from_tle(iss())
    sat.get_ephemeris(tt_start, epoch(START + 0.6, TimeSystem.TT), minute)
    with pytest.raises(ValueError, match=TT_TO_UT1):
        sat.get_observatory_access_report([site], start, end, 10.0, minute)
    fleet = Constellation()
    fleet["iss"] = sat
    with pytest.raises(ValueError, match=TT_TO_UT1):
        fleet.get_horizon_access_report(site, start, end, 10.0, TimeSpan.from_minutes(2.0))  # reuses it
    fresh = Constellation()
    fresh["iss"] = Satellite.from_tle(iss())
    with pytest.raises(ValueError, match=TT_TO_UT1):
        fresh.get_horizon_access_report(site, tt_start, tt_end, 10.0, minute)
    assert fresh["iss"].get_ephemeris(start, end, minute).number_of_states == 721  # built anew in UTC

    tt_sat = Ephemeris("sat", None, Satellite.from_tle(iss()).get_state_at_epoch(tt_start))
    utc_site = Ephemeris("site", None, site.get_state_at_epoch(start))
    tt_site = Ephemeris("site", None, site.get_state_at_epoch(tt_start))
    utc_sat = Ephemeris("sat", None, Satellite.from_tle(iss()).get_state_at_epoch(start))
    for satellite, sensor in ((tt_sat, utc_site), (utc_sat, tt_site)):
        with pytest.raises(ValueError, match=TT_TO_UT1):
            satellite.get_horizon_accesses(sensor, 10.0, minute)
