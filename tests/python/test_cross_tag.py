"""Cross-tag analysis: detection over a constellation, and its report classes."""

import inspect
import math

import numpy as np
import pytest
from concurrency import watch
from orbits import START, epoch, leo, reference_positions

from orvantis.bodies import Constellation, Satellite, Sensor
from orvantis.elements import CartesianVector, TopocentricElements
from orvantis.enums import TimeSystem
from orvantis.estimation import Observation
from orvantis.events import CandidateAnalysis, CrossTagEvidence, CrossTagReport, CrossTagResult

EVIDENCE_FIELDS = ["epoch", "sensor_id", "orphan_count", "approved_satellite_matched", "uct_was_visible",
                   "conclusion", "approved_associations", "orphan_observations"]
CANDIDATE_FIELDS = ["candidate_id", "result", "confidence", "real_uct_votes", "cross_tag_votes",
                    "inconclusive_votes", "total_collections_analyzed", "evidence"]
REPORT_FIELDS = ["uct_id", "result", "approved_candidate_id", "confidence", "evidence", "reason",
                 "total_collections_analyzed", "real_uct_votes", "cross_tag_votes", "inconclusive_votes",
                 "all_candidates"]
TEN_MINUTES = 10.0 / 1440.0
SPAN = (epoch(START), epoch(START + 2.0 / 24.0))


# Values of the records as tuples, for comparing them (the classes compare by identity).
def association_values(a):
    return a.observation_id, a.satellite_id, a.residual.range, a.residual.in_track, repr(a.confidence)


def evidence_values(e):
    return (e.epoch.days_since_1950, e.epoch.time_system, e.sensor_id, e.orphan_count, e.approved_satellite_matched,
            e.uct_was_visible, e.conclusion, [association_values(a) for a in e.approved_associations],
            [o.id for o in e.orphan_observations])


def candidate_values(c):
    return (c.candidate_id, repr(c.result), c.confidence, c.real_uct_votes, c.cross_tag_votes, c.inconclusive_votes,
            c.total_collections_analyzed, [evidence_values(e) for e in c.evidence])


def report_values(r):
    return (r.uct_id, repr(r.result), r.approved_candidate_id, r.confidence, [evidence_values(e) for e in r.evidence],
            r.reason, r.total_collections_analyzed, r.real_uct_votes, r.cross_tag_votes, r.inconclusive_votes,
            [candidate_values(c) for c in r.all_candidates])


# ---- scenes: satellites in one orbit 620 km up, watched from the ground beneath them ----

def in_orbit(name, anomaly, raan=30.0, a=7000.0):
    """An element set of the scenes' orbit; 0.04 degree of anomaly is about 4.9 km along it."""
    return leo(name, a, 0.001, 50.0, raan, 0.0, anomaly)


def constellation_of(*tles):
    c = Constellation()
    for tle in tles:
        satellite = Satellite.from_tle(tle)
        c[satellite.id] = satellite
    return c


def beneath(position):
    return position * (6378.0 / np.linalg.norm(position))


def sighting(sensor, days, observer, target):
    """What the sensor at observer (TEME, km) records of a target at the day count."""
    d = target - observer
    ra, dec = math.degrees(math.atan2(d[1], d[0])), math.degrees(math.atan2(d[2], math.hypot(d[0], d[1])))
    return Observation(sensor, epoch(days), TopocentricElements(ra, dec), CartesianVector(*observer))


def sightings(sensor, days, watched, seen):
    """At each day count, from beneath the first element set of watched, one sighting of every element set of
    seen, in that order; positions by the sgp4 package."""
    under = reference_positions(watched, days)
    positions = [reference_positions(tle, days) for tle in seen]
    return [sighting(sensor, t, beneath(under[k]), p[k]) for k, t in enumerate(days) for p in positions]


def grid(*steps):
    """Day counts on the ten-minute grid of the screening ephemerides, whose stored states the association reads."""
    return [START + k * TEN_MINUTES for k in steps]


def test_a_perturbed_copy_observed_where_its_satellite_is_is_a_cross_tag():
    s = in_orbit("S", 0.0)
    c = constellation_of(s, in_orbit("D1", 0.0, raan=150.0), in_orbit("D2", 90.0, a=7400.0))
    uct = Satellite.from_tle(leo("UCT", 7000.0, 0.0011, 50.001, 30.002, 0.0, 0.005))
    sensor = Sensor(0.01)
    obs = sightings(sensor, grid(1, 3, 5, 7, 9, 11), s, [s])
    report = c.detect_cross_tags(uct, obs, *SPAN, None, None)
    assert repr(report.result) == "CrossTagResult.CrossTag"
    assert report.uct_id == "UCT" and report.approved_candidate_id == "S" and report.confidence == 1.0
    assert (report.real_uct_votes, report.cross_tag_votes, report.inconclusive_votes) == (0, 6, 0)
    assert report.reason == "Cross-tag detected with 100.0% confidence (6 of 6 conclusive votes) - likely same as S"
    assert [a.candidate_id for a in report.all_candidates] == ["S"]
    assert sorted(e.epoch.days_since_1950 for e in report.evidence) == grid(1, 3, 5, 7, 9, 11)
    assigned = sorted(a.observation_id for e in report.evidence for a in e.approved_associations)
    assert assigned == sorted(o.id for o in obs)
    for e in report.evidence:
        assert (e.conclusion, e.orphan_count, e.approved_satellite_matched, e.uct_was_visible) == (
            "CROSS_TAG", 0, True, True)
        assert e.sensor_id == sensor.id and e.orphan_observations == []
        assert [a.satellite_id for a in e.approved_associations] == ["S"]
    assert [evidence_values(e) for e in report.evidence] == \
        [evidence_values(e) for e in report.all_candidates[0].evidence]
    rebuilt = CrossTagReport(*(getattr(report, name) for name in REPORT_FIELDS))
    assert report_values(rebuilt) == report_values(report)


def test_a_new_object_beside_a_catalogued_one_is_a_real_track():
    c_tle, uct_tle = in_orbit("C", 0.0), in_orbit("UCT", 0.04)
    c = constellation_of(c_tle, in_orbit("D", 180.0))
    sensor = Sensor(0.01)
    obs = sightings(sensor, grid(2, 4, 6), c_tle, [c_tle, uct_tle])
    report = c.detect_cross_tags(Satellite.from_tle(uct_tle), obs, *SPAN, None, None)
    assert repr(report.result) == "CrossTagResult.RealUCT"
    assert report.approved_candidate_id == "C" and report.confidence == 1.0
    assert (report.real_uct_votes, report.cross_tag_votes, report.total_collections_analyzed) == (3, 0, 3)
    assert report.reason == "Real UCT with 100.0% confidence (3 of 3 conclusive votes) vs C"
    # C takes its own sighting at each epoch; the track's is left over.
    orphans = sorted(o.id for e in report.evidence for o in e.orphan_observations)
    assert orphans == sorted(o.id for o in obs[1::2])
    assigned = sorted(a.observation_id for e in report.evidence for a in e.approved_associations)
    assert assigned == sorted(o.id for o in obs[0::2])
    assert all(e.conclusion == "REAL_UCT" and e.uct_was_visible and e.orphan_count == 1 for e in report.evidence)


def rrc_scene(steps=(1, 2, 3)):
    """Two collections where the track flies beside C, then one where C is seen alone, at the grid steps."""
    c_tle, uct_tle = in_orbit("C", 0.0), in_orbit("UCT", 0.04)
    sensor = Sensor(0.01)
    obs = sightings(sensor, grid(*steps[:2]), c_tle, [c_tle, uct_tle])
    obs += sightings(sensor, grid(steps[2]), c_tle, [c_tle])
    return constellation_of(c_tle), Satellite.from_tle(uct_tle), obs


def test_thresholds_none_take_their_defaults():
    c, uct, obs = rrc_scene()
    report = c.detect_cross_tags(uct, obs, *SPAN, None, None)
    assert repr(report.result) == "CrossTagResult.InsufficientEvidence"
    assert report.confidence == 2 / 3 and report.approved_candidate_id == "C"
    assert report.reason == f"Confidence {100 * (2 / 3):.1f}% below threshold {100 * 0.75:.1f}% " \
                            "(2 of 3 conclusive votes) vs C"
    assert report.reason == "Confidence 66.7% below threshold 75.0% (2 of 3 conclusive votes) vs C"
    accepted = c.detect_cross_tags(uct, obs, *SPAN, proximity_threshold=10.0, confidence_threshold=2 / 3)
    assert repr(accepted.result) == "CrossTagResult.RealUCT"
    assert repr(c.detect_cross_tags(uct, tuple(obs), *SPAN, None, math.nan).result) == "CrossTagResult.RealUCT"
    # The track stays 4.9 km ahead of C.
    assert repr(c.detect_cross_tags(uct, obs, *SPAN, 4, None).result) == "CrossTagResult.NoProximityFound"


def test_a_track_without_element_set_finds_no_proximity():
    c, _, obs = rrc_scene()
    report = c.detect_cross_tags(Satellite(), obs, *SPAN, None, None)
    assert repr(report.result) == "CrossTagResult.NoProximityFound"
    assert report.reason == "No proximity events found" and report.approved_candidate_id is None
    assert (report.confidence, report.total_collections_analyzed, report.real_uct_votes, report.cross_tag_votes,
            report.inconclusive_votes, report.evidence, report.all_candidates) == (0.0, 0, 0, 0, 0, [], [])


def test_observations_outside_the_windows_are_not_analysed():
    c, uct, late = rrc_scene((13.001, 14, 20))
    report = c.detect_cross_tags(uct, late, *SPAN, None, None)
    assert repr(report.result) == "CrossTagResult.NoObservationsDuringProximity"
    assert report.reason == "No observations during proximity windows or insufficient evidence"
    assert report.approved_candidate_id is None and report.all_candidates == []


def test_detection_arguments():
    c, uct, obs = rrc_scene()
    with pytest.raises(TypeError, match="missing 2 required positional arguments"):
        c.detect_cross_tags(uct, obs, *SPAN)
    with pytest.raises(ValueError, match="^End must be after start$"):
        c.detect_cross_tags(uct, obs, SPAN[1], SPAN[1], None, None)
    with pytest.raises(ValueError, match="^Start and end must be finite$"):
        c.detect_cross_tags(uct, obs, SPAN[0], epoch(math.inf), None, None)
    with pytest.raises(ValueError, match="^Conversion from TT to UTC not implemented$"):
        c.detect_cross_tags(uct, obs, epoch(SPAN[0].days_since_1950, TimeSystem.TT), SPAN[1], None, None)
    for kwargs, name in [(dict(uct=c), "uct"), (dict(observations="text"), "observations"),
                         (dict(observations=[uct]), "observations"), (dict(end=START), "end"),
                         (dict(proximity_threshold="10"), "proximity_threshold")]:
        arguments = dict(uct=uct, observations=obs, start=SPAN[0], end=SPAN[1], proximity_threshold=None,
                         confidence_threshold=None)
        arguments.update(kwargs)
        with pytest.raises(TypeError, match=f"^argument '{name}'"):
            c.detect_cross_tags(**arguments)


def test_the_docstring_says_what_is_kept_as_it_is():
    method = Constellation.detect_cross_tags
    assert str(inspect.signature(method)) == \
        "(self, /, uct, observations, start, end, proximity_threshold, confidence_threshold)"
    for note in ("never approved", "becomes its own candidate", "not a number accepts every candidate",
                 "compare int(report.result)"):
        assert note in method.__doc__


def test_the_track_and_the_constellation_are_held_while_the_lock_is_released():
    c = Constellation()
    for k in range(60):
        c[f"k{k}"] = Satellite.from_tle(in_orbit(f"S{k}", 6.0 * k, raan=3.0 * k))
    uct = Satellite.from_tle(in_orbit("UCT", 0.04))
    long_span = (epoch(START), epoch(START + 3.0))
    expected = {"uct": {"Already mutably borrowed"}, "keys": {"Already mutably borrowed"}}
    probes = {"uct": lambda: uct.id, "keys": c.keys}
    assert watch(c.detect_cross_tags, (uct, [], *long_span, 1.0, None), probes, expected) == expected


# ---- the report classes ----

def observation(ra=10.0, dec=20.0):
    return Observation(Sensor(0.01), epoch(START), TopocentricElements(ra, dec), CartesianVector(6378.0, 0.0, 0.0))


def evidence(conclusion="REAL_UCT", orphans=()):
    return CrossTagEvidence(epoch(START + 0.25, TimeSystem.TAI), "sensor-1", len(orphans), False, True, conclusion,
                            [], list(orphans))


def candidate(candidate_id="A", entries=None):
    entries = [evidence()] if entries is None else entries
    return CandidateAnalysis(candidate_id, CrossTagResult.RealUCT, 2 / 3, 2, 1, 0, 3, entries)


def report(**changes):
    fields = dict(uct_id="U", result=CrossTagResult.InsufficientEvidence, approved_candidate_id="A",
                  confidence=2 / 3, evidence=[evidence()], reason="why", total_collections_analyzed=3,
                  real_uct_votes=2, cross_tag_votes=1, inconclusive_votes=0, all_candidates=[candidate()])
    fields.update(changes)
    return CrossTagReport(**fields)


@pytest.mark.parametrize("cls,fields", [(CrossTagEvidence, EVIDENCE_FIELDS), (CandidateAnalysis, CANDIDATE_FIELDS),
                                        (CrossTagReport, REPORT_FIELDS)], ids=lambda x: getattr(x, "__name__", ""))
def test_getters_in_field_order(cls, fields):
    assert [name for name in vars(cls) if not name.startswith("__")] == fields


def test_result_values_are_new_objects():
    r = report(result=CrossTagResult.RealUCT)
    # No comparison of its own: a getter's object is not the class attribute.
    assert r.result is not CrossTagResult.RealUCT
    assert r.result != CrossTagResult.RealUCT
    assert int(r.result) == 3 and repr(r.result) == "CrossTagResult.RealUCT"
    assert hash(CrossTagResult.RealUCT) == hash(CrossTagResult.RealUCT)
    assert int(candidate().result) == int(CrossTagResult.RealUCT)


def test_evidence_keeps_what_it_is_given():
    orphan = observation()
    e = CrossTagEvidence(epoch=epoch(START), sensor_id="s", orphan_count=5, approved_satellite_matched=True,
                         uct_was_visible=False, conclusion="anything at all", approved_associations=(),
                         orphan_observations=(orphan,))
    assert e.orphan_count == 5 and len(e.orphan_observations) == 1
    assert e.approved_satellite_matched is True and e.uct_was_visible is False
    assert e.conclusion == "anything at all" and e.approved_associations == []
    # The record holds a copy of the observation.
    orphan.id = "changed"
    assert e.orphan_observations[0].id != "changed"
    empty = CrossTagEvidence(epoch(START), "s", 5, False, False, "", [], [])
    assert empty.orphan_count == 5 and empty.orphan_observations == []


def test_approved_candidate_id_may_be_absent():
    assert report(approved_candidate_id=None).approved_candidate_id is None
    assert report(approved_candidate_id="B").approved_candidate_id == "B"


@pytest.mark.parametrize("value", [-1, 2 ** 64], ids=["negative", "2**64"])
@pytest.mark.parametrize("make", [
    lambda v: CrossTagEvidence(epoch(START), "s", v, False, False, "", [], []),
    lambda v: CandidateAnalysis("A", CrossTagResult.CrossTag, 1.0, 0, v, 0, 0, []),
    lambda v: report(inconclusive_votes=v),
], ids=["orphan_count", "cross_tag_votes", "inconclusive_votes"])
def test_counts_out_of_range_overflow(make, value):
    with pytest.raises(OverflowError):
        make(value)


def test_counts_take_integers():
    class Index:
        def __index__(self):
            return 7

    assert report(real_uct_votes=2 ** 64 - 1).real_uct_votes == 2 ** 64 - 1
    assert report(real_uct_votes=Index()).real_uct_votes == 7
    assert report(real_uct_votes=True).real_uct_votes == 1
    with pytest.raises(TypeError, match="^argument 'real_uct_votes'"):
        report(real_uct_votes=1.0)


def test_confidence_takes_numbers_only():
    class Real:
        def __float__(self):
            return 0.5

    assert report(confidence=1).confidence == 1.0
    assert report(confidence=Real()).confidence == 0.5
    with pytest.raises(TypeError, match="^argument 'confidence'"):
        report(confidence="0.5")


@pytest.mark.parametrize("change,name", [
    (dict(result=3), "result"),
    (dict(uct_id=None), "uct_id"),
    (dict(approved_candidate_id=5), "approved_candidate_id"),
    (dict(evidence="text"), "evidence"),
    (dict(evidence=evidence()), "evidence"),
    (dict(evidence=[candidate()]), "evidence"),
    (dict(all_candidates=[evidence()]), "all_candidates"),
    (dict(all_candidates=(c for c in [candidate()])), "all_candidates"),
], ids=["result", "uct_id", "candidate id", "text as list", "single object as list", "wrong element",
        "wrong candidate element", "generator"])
def test_argument_errors_name_the_parameter(change, name):
    with pytest.raises(TypeError, match=f"^argument '{name}'"):
        report(**change)


def test_flags_take_booleans_only():
    with pytest.raises(TypeError, match="^argument 'uct_was_visible'"):
        CrossTagEvidence(epoch(START), "s", 0, False, 1, "", [], [])


def test_a_tuple_is_taken_as_a_list():
    entries = (evidence("CROSS_TAG"), evidence("INCONCLUSIVE"))
    r = report(evidence=entries, all_candidates=(candidate("A"), candidate("B")))
    assert [e.conclusion for e in r.evidence] == ["CROSS_TAG", "INCONCLUSIVE"]
    assert [c.candidate_id for c in r.all_candidates] == ["A", "B"]


def test_every_read_gives_new_lists_of_new_objects():
    r = report(evidence=[evidence(orphans=[observation()])])
    first, second = r.evidence, r.evidence
    assert first is not second and first[0] is not second[0]
    assert evidence_values(first[0]) == evidence_values(second[0])
    first.clear()
    assert len(r.evidence) == 1
    orphans = r.evidence[0].orphan_observations
    orphans[0].id = "changed"
    assert r.evidence[0].orphan_observations[0].id != "changed"
    assert r.all_candidates[0] is not r.all_candidates[0]


def test_records_are_read_only():
    r = report()
    for name in REPORT_FIELDS:
        with pytest.raises(AttributeError):
            setattr(r, name, getattr(r, name))


def test_a_report_rebuilt_from_its_getters_holds_equal_values():
    original = report(evidence=[evidence("CROSS_TAG", [observation(1.0, 2.0), observation(3.0, 4.0)])],
                      all_candidates=[candidate("A"), candidate("B", [])])
    rebuilt = CrossTagReport(*(getattr(original, name) for name in REPORT_FIELDS))
    assert report_values(rebuilt) == report_values(original)
    c = original.all_candidates[0]
    assert candidate_values(CandidateAnalysis(*(getattr(c, n) for n in CANDIDATE_FIELDS))) == candidate_values(c)
    e = original.evidence[0]
    assert evidence_values(CrossTagEvidence(*(getattr(e, n) for n in EVIDENCE_FIELDS))) == evidence_values(e)
