"""The calls that screen a pair of element sets for their closest approach, each answering {(0, 1): approach}, and
how a pair's approaches are judged over windows and thresholds against its minima by a dense scan
(encounters.py)."""

from types import SimpleNamespace

from crossing_pairs import Pair, Separation
from encounters import Minima, judged
from orbits import epoch
from orvantis.bodies import Constellation, Satellite


def constellation(satellites):
    c = Constellation()
    for satellite in satellites:
        c[satellite.id] = satellite
    return c


def by_satellite(tles, start, end, threshold):
    first, second = Satellite.from_tle(tles[0]), Satellite.from_tle(tles[1])
    found = first.get_close_approach(second, epoch(start), epoch(end), threshold)
    return {} if found is None else {(0, 1): found}


def by_satellite_the_second_first(tles, start, end, threshold):
    first, second = Satellite.from_tle(tles[0]), Satellite.from_tle(tles[1])
    found = second.get_close_approach(first, epoch(start), epoch(end), threshold)
    return {} if found is None else {(0, 1): found}


def by_report_vs_one(tles, start, end, threshold):
    report = constellation([Satellite.from_tle(tles[1])]).get_ca_report_vs_one(
        Satellite.from_tle(tles[0]), epoch(start), epoch(end), threshold)
    return {(0, 1): a for a in report.close_approaches}


def by_report_vs_many(tles, start, end, threshold):
    report = constellation([Satellite.from_tle(t) for t in tles]).get_ca_report_vs_many(epoch(start), epoch(end),
                                                                                       threshold)
    return {(0, 1): a for a in report.close_approaches}


def by_maneuver(tles, start, end, threshold):
    """The maneuver between the two (reported at any velocity difference), at its closest approach: its instant
    and the model's distance there stand for the approach."""
    first, second = Satellite.from_tle(tles[0]), Satellite.from_tle(tles[1])
    event = first.get_maneuver_event(second, epoch(start), epoch(end), threshold, 0.0)
    now, later = Constellation(), Constellation()
    now["x"], later["x"] = Satellite.from_tle(tles[0]), Satellite.from_tle(tles[1])  # matched by key
    report = now.get_maneuver_events(later, epoch(start), epoch(end), threshold, 0.0)
    assert [m.epoch.days_since_1950 for m in report.maneuvers] == ([] if event is None else
                                                                  [event.epoch.days_since_1950])
    if event is None:
        return {}
    distance = Separation(Pair(*tles, start, end, ""))(event.epoch.days_since_1950)[0]
    return {(0, 1): SimpleNamespace(epoch=event.epoch, distance=float(distance))}


CALLS = {"Satellite.get_close_approach": by_satellite,
         "Satellite.get_close_approach, the second first": by_satellite_the_second_first,
         "Constellation.get_ca_report_vs_one": by_report_vs_one,
         "Constellation.get_ca_report_vs_many": by_report_vs_many,
         "maneuver events": by_maneuver}


def thresholds(closest, wide, near):
    """A threshold `wide` above every pair's distance, and those `near` above and below a closest approach (km),
    the latter where it is positive: a pair that drifts through its partner's place passes it metres away."""
    return [t for t in (wide, closest + near, closest - near) if t > 0.0]


def screened_spans(call, tles, found, spans, wide, near):
    """What is wrong with the approaches that a call reports for a pair, against its minima `found` (Minima): over
    each span (start, end, name), at the thresholds() of the closest minimum inside it."""
    faults = []
    for start, end, name in spans:
        inside = Minima(found.separation, found.days, found.distances, start, end)
        closest = inside.closest()
        for threshold in thresholds(closest[1], wide, near) if closest else [wide]:
            faults += ["%s, %s at %.4f km: %s" % (tles[0].name, name, threshold, f)
                       for f in judged(call(tles, start, end, threshold), tles, {(0, 1): inside}, threshold, start,
                                       end)]
    return faults
