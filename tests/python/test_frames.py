import math

import erfa
import numpy as np
import pytest
from sgp4.ext import rv2coe

from orvantis.elements import (CartesianState, CartesianVector, EquinoctialElements, KeplerianElements,
                               KeplerianState, TopocentricElements)
from orvantis.enums import KeplerianType, ReferenceFrame as RF, TimeSystem
from orvantis.time import Epoch, TimeSpan

DS50_JD = 2433281.5
MU_WGS72 = 398600.8
FRAMES = [RF.TEME, RF.EFG, RF.ECR, RF.J2000]
EPOCH = Epoch.from_iso("2024-05-17T09:30:00.000", TimeSystem.UTC)
LEO = ((-2531.2, 5821.7, 2976.4), (-5.97, -3.39, 1.98))
GEO = ((42164.0 * math.cos(1.1), 42164.0 * math.sin(1.1), 12.0), (-3.0746 * math.sin(1.1), 3.0746 * math.cos(1.1), 0.001))


def state(rv, frame=RF.TEME, epoch=EPOCH):
    return CartesianState(epoch, CartesianVector(*rv[0]), CartesianVector(*rv[1]), frame)


def xyz(v):
    return np.array([v.x, v.y, v.z])


def test_teme_to_efg_matches_skyfield():
    from skyfield.sgp4lib import TEME_to_ITRF

    for rv in (LEO, GEO):
        efg = state(rv).to_frame(RF.EFG)
        jd = EPOCH.days_since_1950 + DS50_JD  # UT1 = UTC without time constants
        r, v = TEME_to_ITRF(math.floor(jd), np.array(rv[0]), np.array(rv[1]) * 86400.0, 0.0, 0.0, jd % 1.0)
        # skyfield's 1982 angle and ERFA's differ by about 1e-9 rad: a centimetre at GEO.
        assert np.abs(xyz(efg.position) - r).max() < 5e-5
        # skyfield's Earth rate differs from that of the 1982 angle by 8.5e-12 rad/s.
        assert np.abs(xyz(efg.velocity) - v / 86400.0).max() < 1e-6
        assert efg.frame == RF.EFG and efg.epoch == EPOCH


def test_teme_to_j2000_matches_the_iau_1976_1980_matrices():
    tt = EPOCH.to_system(TimeSystem.TT).days_since_1950
    npb = erfa.pnm80(DS50_JD, tt)
    eqeq = erfa.eqeq94(DS50_JD, tt)
    teme_to_tod = erfa.rz(-eqeq, np.identity(3))
    rotation = npb.T @ teme_to_tod
    j2000 = state(LEO).to_frame(RF.J2000)
    assert np.abs(xyz(j2000.position) - rotation @ np.array(LEO[0])).max() < 1e-8
    assert np.abs(xyz(j2000.velocity) - rotation @ np.array(LEO[1])).max() < 1e-11


@pytest.mark.parametrize("start", range(4))
@pytest.mark.parametrize("target", range(4))
def test_round_trips_through_every_frame(start, target):
    original = state(LEO, FRAMES[start])
    back = original.to_frame(FRAMES[target]).to_frame(FRAMES[start])
    assert back.frame == FRAMES[start] and back.epoch == EPOCH
    assert np.abs(xyz(back.position) - np.array(LEO[0])).max() < 1e-8
    assert np.abs(xyz(back.velocity) - np.array(LEO[1])).max() < 1e-11


def test_same_frame_is_a_copy():
    original = state(LEO, RF.ECR)
    copy = original.to_frame(RF.ECR)
    assert copy is not original
    assert tuple(xyz(copy.position)) == LEO[0] and copy.frame == RF.ECR


def test_efg_velocity_is_the_rate_of_efg_position():
    # Propagate a TEME state linearly over ±1 s and compare the EFG finite difference.
    dt = 1.0
    r, v = np.array(LEO[0]), np.array(LEO[1])
    positions = []
    for sign in (-1, 1):
        epoch = EPOCH + TimeSpan.from_seconds(sign * dt)
        moved = (tuple(r + sign * dt * v), LEO[1])
        positions.append(xyz(state(moved, epoch=epoch).to_frame(RF.EFG).position))
    rate = (positions[1] - positions[0]) / (2 * dt)
    assert np.abs(rate - xyz(state(LEO).to_frame(RF.EFG).velocity)).max() < 1e-5


def test_a_tai_epoch_is_read_as_utc_and_kept():
    tai = Epoch.from_days_since_1950(EPOCH.days_since_1950, TimeSystem.TAI)
    a, b = state(LEO).to_frame(RF.EFG), state(LEO, epoch=tai).to_frame(RF.EFG)
    assert tuple(xyz(a.position)) == tuple(xyz(b.position))
    assert b.epoch.time_system == TimeSystem.TAI


def test_to_keplerian_matches_rv2coe():
    kepler = state(LEO, RF.ECR).to_keplerian()
    p, a, ecc, incl, node, argp, nu, m, *_ = rv2coe(list(LEO[0]), list(LEO[1]), MU_WGS72)
    assert kepler.semi_major_axis == pytest.approx(a, rel=1e-12)
    assert kepler.eccentricity == pytest.approx(ecc, abs=1e-12)
    for mine, theirs in [(kepler.inclination, incl), (kepler.raan, node), (kepler.argument_of_perigee, argp),
                         (kepler.mean_anomaly, m)]:
        assert math.remainder(mine - math.degrees(theirs), 360.0) == pytest.approx(0.0, abs=1e-9)
    assert kepler.type == KeplerianType.Osculating and kepler.frame == RF.ECR and kepler.epoch == EPOCH


def test_equatorial_orbit_has_zero_inclination():
    kepler = state(((7000, 0, 0), (0, 7.5, 0))).to_keplerian()
    assert kepler.inclination == 0.0


def test_keplerian_cartesian_equinoctial_round_trips():
    elements = KeplerianElements(7200.0, 0.02, 98.7, 200.0, 10.0, 300.0)
    kepler = KeplerianState(EPOCH, elements, RF.TEME, KeplerianType.MeanBrouwerGP)
    back = kepler.to_cartesian().to_keplerian()
    assert back.semi_major_axis == pytest.approx(7200.0, rel=1e-12)
    assert back.mean_anomaly == pytest.approx(300.0, abs=1e-9)
    eq = elements.to_equinoctial()
    assert eq.mean_motion == elements.get_mean_motion(KeplerianType.Osculating)
    again = eq.to_keplerian()
    for name in ("semi_major_axis", "eccentricity", "inclination", "raan", "argument_of_perigee", "mean_anomaly"):
        assert getattr(again, name) == pytest.approx(getattr(elements, name), rel=1e-12, abs=1e-10)
    assert isinstance(EquinoctialElements(0, 0, 0, 0, 0, 15.0).to_keplerian(), KeplerianElements)


def test_keplerian_to_own_frame_is_osculating():
    elements = KeplerianElements(7200.0, 0.02, 98.7, 200.0, 10.0, 300.0)
    kepler = KeplerianState(EPOCH, elements, RF.J2000, KeplerianType.MeanKozaiGP)
    same = kepler.to_frame(RF.J2000)
    assert same.type == KeplerianType.Osculating and same.frame == RF.J2000
    assert same.raan == pytest.approx(200.0, abs=1e-9) and same.eccentricity == pytest.approx(0.02, abs=1e-12)
    teme = kepler.to_frame(RF.TEME)
    assert teme.frame == RF.TEME and abs(teme.raan - 200.0) > 1e-3


def test_mean_motion_by_type():
    elements = KeplerianElements(7000.0, 0.001, 51.6, 0.0, 0.0, 0.0)
    brouwer = elements.get_mean_motion(KeplerianType.MeanBrouwerGP)
    assert brouwer == elements.get_mean_motion(KeplerianType.MeanBrouwerXP)
    assert brouwer == elements.get_mean_motion(KeplerianType.Osculating)
    assert brouwer == pytest.approx(86400.0 / (2 * math.pi * math.sqrt(7000.0 ** 3 / MU_WGS72)), rel=1e-12)
    kozai = elements.get_mean_motion(KeplerianType.MeanKozaiGP)
    assert kozai != brouwer and kozai == pytest.approx(brouwer, rel=1e-3)
    states = [KeplerianState(EPOCH, elements, RF.TEME, t) for t in (KeplerianType.MeanKozaiGP,
                                                                     KeplerianType.MeanBrouwerGP)]
    assert states[0].mean_motion == kozai and states[1].mean_motion == brouwer
    assert xyz(states[0].to_cartesian().position).tolist() == xyz(states[1].to_cartesian().position).tolist()


def test_to_mean_removes_the_short_period_terms():
    # Osculating elements of an SGP4 state at its epoch give back the SGP4 mean elements.
    from orvantis.elements import TLE

    tle = TLE.from_lines("1 25544U 98067A   24137.39583333  .00016717  00000-0  10270-3 0  9005",
                         "2 25544  51.6400 208.9163 0006317  69.9862  25.2906 15.50000000000000")
    osculating = tle.get_state_at_epoch(tle.epoch).to_keplerian()
    mean = KeplerianElements(osculating.semi_major_axis, osculating.eccentricity, osculating.inclination,
                             osculating.raan, osculating.argument_of_perigee, osculating.mean_anomaly).to_mean()
    assert abs(osculating.semi_major_axis - tle.semi_major_axis) > 1.0
    assert mean.semi_major_axis == pytest.approx(tle.semi_major_axis, abs=1e-3)
    assert mean.inclination == pytest.approx(tle.inclination, abs=1e-6)


def test_from_j2000_rotates_to_the_equinox_of_date():
    tai = Epoch.from_days_since_1950(EPOCH.days_since_1950, TimeSystem.TAI)
    a = TopocentricElements.from_j2000(EPOCH, 120.0, -30.0)
    b = TopocentricElements.from_j2000(tai, 120.0, -30.0)
    assert (a.right_ascension, a.declination) == (b.right_ascension, b.declination)
    assert a.right_ascension != 120.0 and abs(a.right_ascension - 120.0) < 1.0  # about 24 years of precession
    d = a.observed_direction
    assert (d.x, d.y, d.z) == pytest.approx(tuple(TopocentricElements(a.right_ascension, a.declination)
                                                  .observed_direction.__getattribute__(k) for k in "xyz"))
    assert a.range is None and a.range_rate is None
