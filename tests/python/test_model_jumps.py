"""SGP4's jumps: cached look-ups either side of them answer SGP4's states."""

import math

import numpy as np
import pytest
from jumps import JUMPING, jump_of, sgp4_position
from orbits import epoch

from orvantis.bodies import Constellation, Satellite, Sensor
from orvantis.elements import CartesianVector, TopocentricElements
from orvantis.enums import AssociationConfidence
from orvantis.estimation import Observation, ObservationCollection
from orvantis.time import TimeSpan

SECONDS = [1.0, 5.0, 30.0, 120.0, 600.0]  # either side of a jump


def observations_of(position, day):
    """Observations of a position from 1000 km away along each axis. The residual of each is the part of the
    predicted position's offset across its line of sight, so that the offset is sqrt((r1² + r2² + r3²) / 2)."""
    observations = []
    for axis in np.eye(3):
        line = CartesianVector(*axis).to_spherical()
        observations.append(Observation(Sensor(0.01), epoch(day),
                                        TopocentricElements(line.right_ascension, line.declination),
                                        CartesianVector(*(position - 1000.0 * axis))))
    return observations


def offset_from(satellite, tle, day):
    """How far (km) the satellite's state at a day count, as its residuals read it, lies from the sgp4 package's."""
    residuals = satellite.get_residuals(observations_of(sgp4_position(tle, day), day))
    return math.sqrt(sum(r.range ** 2 for r in residuals) / 2.0)


def cached(tle, start, days, step_minutes):
    satellite = Satellite.from_tle(tle)
    satellite.get_ephemeris(epoch(start), epoch(start + days), TimeSpan.from_minutes(step_minutes))
    return satellite


# A cache whose step holds a jump answers the residuals 1 s to 10 minutes either side of it with SGP4's states, on
# every family of deep-space orbits; away from the jump it serves, interpolated. The geostationary cache is the
# one over which 5 s before the jump residuals were 19,259 m off.
@pytest.mark.parametrize("family", sorted(JUMPING))
def test_cached_look_ups_either_side_of_a_jump_are_sgp4s(family):
    tle, (before, after) = jump_of(family)
    step = JUMPING[family][2] / 1440.0
    start = 21473.1671544569 if family == "geostationary" else before - (math.floor(0.25 / step) + 0.4) * step
    satellite = cached(tle, start, 1.0 if family == "geostationary" else 0.5, JUMPING[family][2])
    for seconds in SECONDS:
        for day in (before - seconds / 86400.0, after + seconds / 86400.0):
            assert offset_from(satellite, tle, day) < 0.010, f"{seconds} s from the jump"
    away = start + 0.5 * step
    observations = observations_of(sgp4_position(tle, away), away)
    served = [r.range for r in satellite.get_residuals(observations)]
    assert served != [r.range for r in Satellite.from_tle(tle).get_residuals(observations)]
    assert served == pytest.approx([0.0] * 3, abs=0.010)


# An observation 3 km from SGP4's position 5 s before the jump is a close match for the cached satellite, as for one
# that propagates; the cache's cubic put it 19 km off and graded it Medium.
def test_association_beside_a_jump_grades_sgp4s_state():
    tle, (before, _) = jump_of("geostationary")
    day = before - 5.0 / 86400.0
    r = sgp4_position(tle, day)
    observer = r * (1.0 - 1000.0 / np.linalg.norm(r))
    line = CartesianVector(*(r - observer)).to_spherical()
    north = math.degrees(3.0 / 1000.0)
    collection = ObservationCollection([Observation(Sensor(0.01), epoch(day),
                                                    TopocentricElements(line.right_ascension,
                                                                        line.declination + north),
                                                    CartesianVector(*observer))])
    satellite = cached(tle, 21473.1671544569, 1.0, 10.0)
    constellation = Constellation()
    constellation.add(satellite.id, satellite)
    (own,) = satellite.get_associations([collection])
    (pooled,) = constellation.get_association_reports([collection])[0].associations
    (fresh,) = Satellite.from_tle(tle).get_associations([collection])
    assert own.confidence == pooled.confidence == fresh.confidence == AssociationConfidence.High
    assert own.residual.range == pytest.approx(fresh.residual.range, abs=1e-6)
