import pytest

from orvantis._orvantis import enums, events, propagation, time

# (class, member, value getter, repr) in the order the class stores its members.
MEMBERS = [
    (enums.TimeSystem, "UTC", "UTC"), (enums.TimeSystem, "TAI", "TAI"),
    (enums.TimeSystem, "UT1", "UT1"), (enums.TimeSystem, "TT", "TT"),
    (enums.ReferenceFrame, "TEME", "TEME"), (enums.ReferenceFrame, "EFG", "EFG"),
    (enums.ReferenceFrame, "ECR", "ECR"), (enums.ReferenceFrame, "J2000", "J2000"),
    (enums.Classification, "Unclassified", "U"), (enums.Classification, "Confidential", "C"),
    (enums.Classification, "Secret", "S"),
    (enums.KeplerianType, "MeanKozaiGP", 0), (enums.KeplerianType, "MeanBrouwerGP", 2),
    (enums.KeplerianType, "MeanBrouwerXP", 4), (enums.KeplerianType, "Osculating", 6),
    (enums.MeanEquinox, "OfDate", 0), (enums.MeanEquinox, "J2000", 2),
    (enums.MeanEquinox, "B1950", 3), (enums.MeanEquinox, "OfYear", 1),
    (enums.GeodeticModel, "WGS72", 72), (enums.GeodeticModel, "WGS84", 84), (enums.GeodeticModel, "EGM96", 96),
    (enums.CovarianceType, "Inertial", "Inertial"), (enums.CovarianceType, "Relative", "Relative"),
    (enums.CovarianceType, "Equinoctial", "Equinoctial"),
    (enums.AssociationConfidence, "High", "High"), (enums.AssociationConfidence, "Medium", "Medium"),
    (enums.AssociationConfidence, "Low", "Low"),
]


@pytest.mark.parametrize("cls,name,value", MEMBERS, ids=lambda x: getattr(x, "__name__", str(x)))
def test_member_value_and_text(cls, name, value):
    member = getattr(cls, name)
    assert member is getattr(cls, name)
    assert type(member) is cls
    assert member.value == value and type(member.value) is type(value)
    assert repr(member) == str(member) == f"{cls.__name__}.{name}"


def test_members_are_stored_in_table_order():
    for cls in {c for c, _, _ in MEMBERS}:
        expected = [name for c, name, _ in MEMBERS if c is cls]
        assert [k for k, v in vars(cls).items() if type(v) is cls] == expected


def test_equality_is_by_class_and_value():
    ts = enums.TimeSystem
    assert ts.UTC == ts.UTC and not ts.UTC != ts.UTC
    assert ts.UTC != ts.TAI
    # Same byte, other class.
    assert not ts.UTC == enums.ReferenceFrame.TEME
    assert ts.UTC != enums.ReferenceFrame.TEME
    # Numbers and texts fall back to identity.
    assert not ts.UTC == 0 and not ts.UTC == "UTC"
    assert ts.UTC != 0 and ts.UTC != "UTC"
    with pytest.raises(TypeError):
        ts.UTC < ts.TAI
    with pytest.raises(TypeError):
        ts.UTC >= ts.TAI
    # Members that operations return are new objects: equal to the class attribute, not identical.
    returned = time.Epoch.from_days_since_1950(0.0, ts.UTC).time_system
    assert returned == ts.UTC and returned is not ts.UTC and type(returned) is ts


@pytest.mark.parametrize("cls", sorted({c for c, _, _ in MEMBERS}, key=lambda c: c.__name__))
def test_enumerations_are_unhashable_and_immutable(cls):
    member = next(v for v in vars(cls).values() if type(v) is cls)
    assert cls.__hash__ is None
    with pytest.raises(TypeError):
        hash(member)
    with pytest.raises(TypeError):
        {member}
    with pytest.raises(AttributeError):
        member.value = 1
    with pytest.raises(TypeError):
        cls()


@pytest.mark.parametrize("cls,names", [
    (propagation.PropagationBackend, ["Auto", "Cpu"]),
    (events.CrossTagResult,
     ["NoProximityFound", "NoObservationsDuringProximity", "InsufficientEvidence", "RealUCT", "CrossTag"]),
])
def test_numbered_enumerations(cls, names):
    for number, name in enumerate(names):
        member = getattr(cls, name)
        assert int(member) == number
        assert repr(member) == f"{cls.__name__}.{name}"
        assert member is getattr(cls, name)
    first, second = (getattr(cls, n) for n in names[:2])
    # No comparison of their own: identity.
    assert first == first and first != second
    assert not hasattr(first, "value")
