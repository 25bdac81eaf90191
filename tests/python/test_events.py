import pytest

from orbits import START, epoch, leo
from orvantis.bodies import Satellite
from orvantis.events import (CloseApproach, CloseApproachReport, ManeuverEvent, ManeuverReport, ProximityEvent,
                             ProximityReport)

A, B = epoch(START), epoch(START + 1.0)


@pytest.fixture(scope="module")
def records():
    """A close approach, a proximity event and a maneuver found by the searches."""
    s = Satellite.from_tle(leo("S", 7000.0, 0.0, 50.0, 0.0, 0.0, 0.0))
    future = Satellite.from_tle(leo("S-future", 7001.0, 0.0, 50.0, 0.0, 0.0, 0.05))
    twin = Satellite.from_tle(leo("T", 7000.0, 0.0, 50.0, 0.0, 0.0, 0.0))
    approach = s.get_close_approach(future, A, B, 50.0)
    proximity = s.get_proximity_report(twin, A, B, 1.0).events[0]
    maneuver = s.get_maneuver_event(future, A, B, 50.0, 0.1)
    assert approach and proximity and maneuver
    return approach, proximity, maneuver


def test_records_cannot_be_created_or_changed(records):
    approach, proximity, maneuver = records
    for cls in (CloseApproach, ProximityEvent, ManeuverEvent):
        with pytest.raises(TypeError, match=f"cannot create 'builtins.{cls.__name__}' instances"):
            cls()
    with pytest.raises(AttributeError):
        approach.distance = 1.0
    assert (approach.primary_id, approach.secondary_id) == ("S", "S-future")
    assert (proximity.primary_id, proximity.secondary_id) == ("S", "T")
    assert (proximity.minimum_distance, proximity.maximum_distance) == (0.0, 0.0)
    assert proximity.start_epoch == A
    assert maneuver.satellite_id == "S" and maneuver.epoch == approach.epoch
    assert maneuver.delta_v.y == pytest.approx(-0.539, abs=0.05)  # m/s: the higher orbit is slower


@pytest.mark.parametrize("make, attribute, element", [
    (lambda: CloseApproachReport(A, B, 5.0), "close_approaches", 0),
    (lambda: ProximityReport(A, B, 5.0), "events", 1),
    (lambda: ManeuverReport(A, B, 5.0, 0.1), "maneuvers", 2),
])
def test_report_lists(records, make, attribute, element):
    report = make()
    item = records[element]
    assert getattr(report, attribute) == []
    assert (report.start, report.end, report.distance_threshold) == (A, B, 5.0)
    setattr(report, attribute, (item, item))
    stored = getattr(report, attribute)
    assert len(stored) == 2 and stored[0] is not item and type(stored[0]) is type(item)
    stored.append(item)
    assert len(getattr(report, attribute)) == 2  # a copy was handed out
    for bad in ("xy", [1], 5, [item, A]):
        with pytest.raises(TypeError, match=f"^argument '{attribute}': "):
            setattr(report, attribute, bad)
        assert len(getattr(report, attribute)) == 2
    with pytest.raises(AttributeError, match="can't delete attribute"):
        delattr(report, attribute)
    with pytest.raises(AttributeError):
        report.start = A
    setattr(report, attribute, [])
    assert getattr(report, attribute) == []


def test_maneuver_report_thresholds():
    report = ManeuverReport(start=A, end=B, distance_threshold=5.0, velocity_threshold=0.1)
    assert (report.distance_threshold, report.velocity_threshold) == (5.0, 0.1)
    with pytest.raises(TypeError, match="^argument 'velocity_threshold': "):
        ManeuverReport(A, B, 5.0, "fast")
