import numpy as np
import pytest

from crossing_pairs import local_minima
from encounters import element_set
from orbits import START, epoch, iss, leo, reference_positions, xyz
from orvantis.bodies import Satellite
from orvantis.elements import CartesianState, CartesianVector, Ephemeris
from orvantis.enums import ReferenceFrame, TimeSystem
from orvantis.time import TimeSpan


def one_state(frame=ReferenceFrame.TEME, norad_id=None):
    state = CartesianState(epoch(START), CartesianVector(7000.0, 10.0, -5.0), CartesianVector(0.1, 7.5, 1.0), frame)
    return Ephemeris("A", norad_id, state), state


def test_one_state_ephemeris():
    e, state = one_state()
    assert e.get_satellite_id() == "A"
    assert e.get_norad_id() == 99999
    assert e.number_of_states == 1
    for days in (START - 300.0, START, START + 0.5):
        found = e.get_state_at_epoch(epoch(days, TimeSystem.TAI))
        assert found.epoch.days_since_1950 == START and found.epoch.time_system == TimeSystem.UTC
        assert tuple(xyz(found.position)) == (7000.0, 10.0, -5.0)
    assert one_state(norad_id=12)[0].get_norad_id() == 12
    with pytest.raises(OverflowError):
        one_state(norad_id=2**31)
    with pytest.raises(TypeError, match="^argument 'state': "):
        Ephemeris("A", None, 5)
    with pytest.raises(AttributeError):
        e.number_of_states = 3


def test_new_ephemeris_holds_teme():
    e, state = one_state(ReferenceFrame.J2000)
    held = e.get_state_at_epoch(epoch(START))
    expected = state.to_frame(ReferenceFrame.TEME)
    assert held.frame == ReferenceFrame.TEME
    assert np.allclose(xyz(held.position), xyz(expected.position), rtol=0, atol=1e-9)


def ten_minute_ephemeris(tle=None, hours=6.0, step=TimeSpan.from_minutes(10.0)):
    satellite = Satellite.from_tle(tle or iss())
    return satellite.get_ephemeris(epoch(START), epoch(START + hours / 24.0), step)


@pytest.mark.parametrize("minutes, worst_km", [(1.0, 1e-3), (10.0, 6.0)])
def test_interpolation_against_sgp4_at_mid_steps(minutes, worst_km):
    step = TimeSpan.from_minutes(minutes).in_days()
    e = ten_minute_ephemeris(step=TimeSpan.from_minutes(minutes))
    grid = START + np.arange(e.number_of_states) * step  # the table's own epochs, start + k·step
    mids = grid[:-1] + step / 2
    interpolated = np.array([xyz(e.get_state_at_epoch(epoch(t)).position) for t in mids])
    error = np.linalg.norm(interpolated - reference_positions(iss(), mids), axis=1)
    assert error.max() < worst_km
    assert error.max() > worst_km / 1e4  # between grid points the table does interpolate
    # On the grid the stored SGP4 states themselves: equal to the reference propagator's.
    stored = np.array([xyz(e.get_state_at_epoch(epoch(t)).position) for t in grid])
    assert np.abs(stored - reference_positions(iss(), grid)).max() < 1e-5


def test_grid_hits_and_clamping():
    e = ten_minute_ephemeris()
    first = e.get_state_at_epoch(epoch(START - 3.0))
    last = e.get_state_at_epoch(epoch(START + 3.0))
    assert first.epoch.days_since_1950 == START
    assert last.epoch.days_since_1950 == pytest.approx(START + 0.25, abs=1e-9)
    near = e.get_state_at_epoch(epoch(START + 0.5e-10, TimeSystem.TAI))
    assert near.epoch.days_since_1950 == START and near.epoch.time_system == TimeSystem.UTC
    between = e.get_state_at_epoch(epoch(START + 0.001, TimeSystem.TAI))
    assert between.epoch.days_since_1950 == START + 0.001 and between.epoch.time_system == TimeSystem.TAI
    assert between.frame == ReferenceFrame.TEME
    # An epoch whose day count is not a number lies nowhere in the table.
    assert e.get_state_at_epoch(epoch(float("nan"))) is None
    assert one_state()[0].get_state_at_epoch(epoch(float("nan"))) is None


def test_close_approach_of_two_ephemerides():
    a = Satellite.from_tle(leo("A", 7000.0, 0.001, 50.0, 0.0, 0.0, 0.0))
    b = Satellite.from_tle(leo("B", 7080.0, 0.002, 55.0, 20.0, 10.0, 40.0))
    step = TimeSpan.from_minutes(1.0)
    ea = a.get_ephemeris(epoch(START), epoch(START + 1.0), step)
    eb = b.get_ephemeris(epoch(START), epoch(START + 1.0), step)
    ca = ea.get_close_approach(eb, 1e6)
    assert (ca.primary_id, ca.secondary_id) == ("A", "B")
    assert ea.get_close_approach(eb, ca.distance) is None  # equality is not below the threshold
    with pytest.raises(ValueError, match="^Distance threshold must be a number of zero or more$"):
        ea.get_close_approach(other=eb, distance_threshold=float("nan"))
    # An ephemeris searched against itself: one shared borrow and one locking of each table.
    itself = ea.get_close_approach(ea, 1.0)
    assert itself.distance == 0.0 and itself.epoch.days_since_1950 == START


SECOND = 1.0 / 86400.0  # day
STEP = 10.0 / 1440.0    # day


def table_separation(first, second):
    """The distance (km) of two ephemerides' look-ups at UTC day counts."""
    def separation(days):
        return np.array([np.linalg.norm(xyz(first.get_state_at_epoch(epoch(t)).position) -
                                        xyz(second.get_state_at_epoch(epoch(t)).position))
                         for t in np.atleast_1d(days)])
    return separation


def table_minima(first, second, start, end, every=5.0 * SECOND):
    """The local minima of the distance of two ephemerides inside (start, end) by a dense scan of their look-ups:
    (day counts, distances)."""
    separation = table_separation(first, second)
    times = np.append(np.arange(start, end, every), end)
    return local_minima(separation, times, separation(times))


# Ten-minute tables that end 0.5 s to 590 s before a minimum of their distance, so that it still falls at their
# end, or start as long after one, so that it rises from their start: the close approach is the smallest minimum
# inside the tables, a point where the distance turns from falling to rising, and none where they hold none.
@pytest.mark.parametrize("ending", [True, False], ids=["ending before a minimum", "starting after one"])
def test_an_approach_is_a_minimum_inside_the_tables(ending):
    sets = leo("A", 7000.0, 0.001, 50.0, 0.0, 0.0, 0.0), leo("B", 7080.0, 0.002, 55.0, 20.0, 10.0, 40.0)
    step = TimeSpan.from_minutes(10.0)

    def tables(start, end):  # new satellites each time: a cached table would cover a span inside its own
        return [Satellite.from_tle(tle).get_ephemeris(epoch(start), epoch(end), step) for tle in sets]

    day = tables(START, START + 1.0)
    faults = []
    for minimum in table_minima(*day, START, START + 1.0, 20.0 * SECOND)[0][2:-2:3]:
        for gap in (0.5, 20.0, 200.0, 590.0):
            start = minimum - gap * SECOND - 12 * STEP if ending else minimum + gap * SECOND
            end = start + 12 * STEP
            first, second = tables(start, end)
            approach = first.get_close_approach(second, 1e6)
            _, distances = table_minima(first, second, start, end)
            case = "%.0f s from the minimum at %.6f" % (gap, minimum)
            if approach is None:
                if len(distances):
                    faults.append("%s: none reported, the tables' smallest minimum is %.4f km"
                                  % (case, distances.min()))
                continue
            t, near = approach.epoch.days_since_1950, 0.05 * SECOND
            separation = table_separation(first, second)
            if not (start <= t - near and t + near <= end and separation(t - near)[0] >= approach.distance
                    and separation(t + near)[0] >= approach.distance):
                faults.append("%s: reported at %.3f s, where the distance does not turn"
                              % (case, (t - minimum) * 86400.0))
            elif len(distances) and approach.distance > distances.min() + 1e-6:
                faults.append("%s: reported at %.4f km, the tables' smallest minimum is %.4f km"
                              % (case, approach.distance, distances.min()))
    assert faults == []


# The pair A and B above, read back from their lines.
PAIR = (element_set("A", 7000.0, 0.001, 50.0, 0.0, 0.0, 0.0),
        element_set("B", 7080.0, 0.002, 55.0, 20.0, 10.0, 40.0))


# Ten-minute tables of satellites up to a day after START, the second starting later: the close approach is the
# smallest minimum of the tables' own distance over the span both cover, either way round, and a threshold a metre
# either side of it decides.
@pytest.mark.parametrize("later, smallest_km", [(0.0, 170.48), (0.01, 169.98), (STEP, 170.48)],
                         ids=["together", "0.01 day later", "a step later"])
def test_close_approach_of_tables_on_other_grids(later, smallest_km):
    step = TimeSpan.from_minutes(10.0)
    end = START + 1.0
    first, second = (Satellite.from_tle(tle).get_ephemeris(epoch(start), epoch(end), step)
                     for tle, start in zip(PAIR, (START, START + later)))
    times, distances = table_minima(first, second, START + later, end)
    smallest = np.argmin(distances)
    assert distances[smallest] == pytest.approx(smallest_km, abs=0.005)
    for primary, secondary in ((first, second), (second, first)):
        approach = primary.get_close_approach(secondary, 1e6)
        assert approach is not None
        assert approach.distance == pytest.approx(distances[smallest], abs=1e-6)
        assert (approach.epoch.days_since_1950 - times[smallest]) / SECOND == pytest.approx(0.0, abs=0.05)
        assert primary.get_close_approach(secondary, distances[smallest] + 1e-3) is not None
        assert primary.get_close_approach(secondary, distances[smallest] - 1e-3) is None


def test_not_a_base_class():
    with pytest.raises(TypeError):
        type("Derived", (Ephemeris,), {})
