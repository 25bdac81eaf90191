import math

import pytest

from orvantis.bodies import Observatory
from orvantis.elements import (CartesianState, CartesianVector, EquinoctialElements, HorizonElements, HorizonState,
                               KeplerianElements, KeplerianState, RelativeState, TopocentricElements,
                               TopocentricState)
from orvantis.enums import KeplerianType, ReferenceFrame, TimeSystem
from orvantis.time import Epoch

EPOCH = Epoch.from_days_since_1950(25000.25, TimeSystem.TAI)


def xyz(v):
    return (v.x, v.y, v.z)


def test_cartesian_state_keeps_its_values():
    state = CartesianState(EPOCH, CartesianVector(7000, 0, 0), CartesianVector(0, 7.5, math.nan), ReferenceFrame.ECR)
    assert xyz(state.position) == (7000, 0, 0)
    assert math.isnan(state.velocity.z)
    assert state.epoch == EPOCH and state.epoch.time_system == TimeSystem.TAI
    assert state.frame == ReferenceFrame.ECR
    assert state.position is not state.position
    with pytest.raises(TypeError) as error:
        CartesianState(EPOCH, (7000, 0, 0), CartesianVector(0, 0, 0), ReferenceFrame.TEME)
    assert str(error.value) == "argument 'position': 'tuple' object cannot be cast as 'CartesianVector'"


def test_relative_state_names_and_copies():
    position = CartesianVector(1, 2, 3)
    relative = RelativeState(EPOCH, position, CartesianVector(0, 0, 0), "A", "B")
    assert (relative.origin_satellite_id, relative.secondary_satellite_id) == ("A", "B")
    with pytest.raises(TypeError, match="^argument 'origin_id': "):
        RelativeState(EPOCH, position, position, 1, "B")


def test_keplerian_values():
    elements = KeplerianElements(7000.0, 0.1, 98.0, 10.0, 20.0, 30.0)
    assert (elements.apoapsis, elements.periapsis) == (7000.0 * 1.1, 6300.0)
    assert KeplerianElements(7000.0, 1.5, 0, 0, 0, 0).periapsis == -3500.0
    state = KeplerianState(EPOCH, elements, ReferenceFrame.TEME, KeplerianType.MeanKozaiGP)
    values = (state.semi_major_axis, state.eccentricity, state.inclination, state.raan, state.argument_of_perigee,
              state.mean_anomaly)
    assert values == (7000.0, 0.1, 98.0, 10.0, 20.0, 30.0)
    state.type = KeplerianType.Osculating
    assert state.type == KeplerianType.Osculating and state.semi_major_axis == 7000.0
    with pytest.raises(TypeError, match="^argument 'keplerian_type': "):
        state.type = 6
    with pytest.raises(AttributeError):
        state.frame = ReferenceFrame.J2000
    elements.raan = 99.0
    assert state.raan == 10.0  # the state holds its own copy
    with pytest.raises(AttributeError, match="can't delete attribute"):
        del elements.raan
    assert EquinoctialElements(1, 2, 3, 4, 5, 15.5).mean_motion == 15.5


def test_topocentric_direction_follows_the_angles():
    t = TopocentricElements(0.0, 0.0)
    assert xyz(t.observed_direction) == (1.0, 0.0, 0.0)
    up = TopocentricElements(0.0, 90.0).observed_direction
    assert up.z == 1.0 and up.x == math.cos(math.pi / 2) != 0.0
    assert (t.range, t.range_rate, t.right_ascension_rate, t.declination_rate) == (None,) * 4
    t.right_ascension = 90.0
    assert xyz(t.observed_direction) == pytest.approx((0.0, 1.0, 0.0))
    t.declination = 30.0
    assert xyz(t.observed_direction) == pytest.approx(
        (0.0, math.cos(math.radians(30)), math.sin(math.radians(30))))
    direction = xyz(t.observed_direction)
    t.range = 5.0
    assert t.range == 5.0
    t.range = None
    assert t.range is None and xyz(t.observed_direction) == direction
    with pytest.raises(TypeError, match="^argument 'range_rate': "):
        t.range_rate = "fast"
    with pytest.raises(AttributeError, match="can't delete attribute"):
        del t.right_ascension
    assert TopocentricElements(370.0, -10.0).right_ascension == 370.0


def test_topocentric_state_copies_its_elements():
    elements = TopocentricElements(10.0, 20.0)
    elements.range = 700.0
    state = TopocentricState(EPOCH, elements)
    fetched = state.elements
    fetched.range = 1.0
    assert state.range == 700.0 and state.right_ascension == 10.0
    assert xyz(state.elements.observed_direction) == xyz(elements.observed_direction)


def test_horizon_elements_array():
    h = HorizonElements(10.0, 20.0)
    assert h.xa_rae == [1.0, 10.0, 20.0, 0.0, 0.0, 0.0]
    h.range = 500.0
    h.elevation_rate = 0.25
    assert h.xa_rae == [500.0, 10.0, 20.0, 0.0, 0.0, 0.25]
    h.range = None
    assert h.range is None
    assert (HorizonElements(400.0, -95.0).azimuth, HorizonElements(400.0, -95.0).elevation) == (400.0, -95.0)


def test_horizon_state_fields_reach_its_elements():
    state = HorizonState(EPOCH, HorizonElements(10.0, 20.0))
    state.azimuth = 45.0
    assert state.elements.azimuth == 45.0
    fetched = state.elements
    fetched.elevation = 80.0
    assert state.elevation == 20.0
    state.elements = fetched
    assert state.elevation == 80.0
    state.epoch = Epoch.from_days_since_1950(1.0, TimeSystem.UTC)
    assert state.epoch.days_since_1950 == 1.0
    with pytest.raises(AttributeError, match="can't delete attribute"):
        del state.range
    with pytest.raises(TypeError, match="^argument 'elements': "):
        state.elements = TopocentricElements(0, 0)


def test_horizon_conversions_refuse_an_epoch_without_a_greenwich_angle():
    tt = Epoch.from_days_since_1950(27000.0, TimeSystem.TT)
    with pytest.raises(RuntimeError) as error:
        TopocentricState.from_horizon_state(HorizonState(tt, HorizonElements(10.0, 20.0)), Observatory(10.0, 20.0, 0.1))
    assert error.value.args == ("Conversion from TT to UT1 not implemented",)
    sensor = CartesianState(tt, CartesianVector(6378.0, 0, 0), CartesianVector(0, 0.46, 0), ReferenceFrame.TEME)
    target = CartesianState(tt, CartesianVector(7000.0, 10.0, 0), CartesianVector(0, 7.5, 0), ReferenceFrame.TEME)
    with pytest.raises(ValueError) as error:
        HorizonState.from_teme_states(sensor, target)
    assert error.value.args == ("Conversion from TT to UT1 not implemented",)
