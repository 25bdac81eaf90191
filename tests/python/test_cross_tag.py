"""Cross-tag analysis: its report classes."""

import pytest
from orbits import START, epoch

from orvantis.bodies import Sensor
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


def evidence_values(e):
    return (e.epoch.days_since_1950, e.epoch.time_system, e.sensor_id, e.orphan_count, e.approved_satellite_matched,
            e.uct_was_visible, e.conclusion, [a.observation_id for a in e.approved_associations],
            [o.id for o in e.orphan_observations])


def candidate_values(c):
    return (c.candidate_id, repr(c.result), c.confidence, c.real_uct_votes, c.cross_tag_votes, c.inconclusive_votes,
            c.total_collections_analyzed, [evidence_values(e) for e in c.evidence])


def report_values(r):
    return (r.uct_id, repr(r.result), r.approved_candidate_id, r.confidence, [evidence_values(e) for e in r.evidence],
            r.reason, r.total_collections_analyzed, r.real_uct_votes, r.cross_tag_votes, r.inconclusive_votes,
            [candidate_values(c) for c in r.all_candidates])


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
