import inspect
import sys
import weakref

import pytest

import orvantis
from orbits import START, epoch, iss
from orvantis import _orvantis as m

SUBMODULES = ["enums", "time", "elements", "bodies", "catalogs", "events", "propagation", "estimation"]

# (submodule, class, constructor signature or None), in registration order.
CLASSES = [
    ("enums", "TimeSystem", None),
    ("enums", "ReferenceFrame", None),
    ("enums", "Classification", None),
    ("enums", "KeplerianType", None),
    ("enums", "MeanEquinox", None),
    ("enums", "GeodeticModel", None),
    ("enums", "CovarianceType", None),
    ("enums", "AssociationConfidence", None),
    ("time", "TimeSpan", None),
    ("time", "Epoch", None),
    ("time", "TimeComponents", "(year, month, day, hour, minute, second)"),
    ("elements", "TLE", None),
    ("elements", "CartesianState", "(epoch, position, velocity, frame)"),
    ("elements", "CartesianVector", "(x, y, z)"),
    ("elements", "KeplerianState", "(epoch, elements, frame, keplerian_type)"),
    ("elements", "KeplerianElements",
     "(semi_major_axis, eccentricity, inclination, raan, argument_of_perigee, mean_anomaly)"),
    ("elements", "Ephemeris", "(satellite_id, norad_id, state)"),
    ("elements", "SphericalVector", "(range, right_ascension, declination)"),
    ("elements", "TopocentricElements", "(right_ascension, declination)"),
    ("elements", "EquinoctialElements", "(a_f, a_g, chi, psi, mean_longitude, mean_motion)"),
    ("elements", "GeodeticPosition", "(latitude, longitude, altitude)"),
    ("elements", "HorizonElements", "(azimuth, elevation)"),
    ("elements", "HorizonState", "(epoch, elements)"),
    ("elements", "OrbitPlotState", None),
    ("elements", "OrbitPlotData", None),
    ("elements", "RelativeState", "(epoch, position, velocity, origin_id, secondary_id)"),
    ("elements", "BoreToBodyAngles", "(earth_angle, sun_angle, moon_angle)"),
    ("elements", "TopocentricState", "(epoch, elements)"),
    ("bodies", "Satellite", "()"),
    ("bodies", "Constellation", "()"),
    ("bodies", "Sensor", "(angular_noise)"),
    ("bodies", "Observatory", "(latitude, longitude, altitude)"),
    ("catalogs", "TLECatalog", "()"),
    ("events", "CandidateAnalysis",
     "(candidate_id, result, confidence, real_uct_votes, cross_tag_votes, inconclusive_votes, "
     "total_collections_analyzed, evidence)"),
    ("events", "CloseApproach", None),
    ("events", "CloseApproachReport", "(start, end, distance_threshold)"),
    ("events", "CrossTagEvidence",
     "(epoch, sensor_id, orphan_count, approved_satellite_matched, uct_was_visible, conclusion, "
     "approved_associations, orphan_observations)"),
    ("events", "CrossTagReport",
     "(uct_id, result, approved_candidate_id, confidence, evidence, reason, total_collections_analyzed, "
     "real_uct_votes, cross_tag_votes, inconclusive_votes, all_candidates)"),
    ("events", "CrossTagResult", None),
    ("events", "HorizonAccess", None),
    ("events", "HorizonAccessReport", None),
    ("events", "FieldOfViewCandidate", None),
    ("events", "FieldOfViewReport", "(epoch, sensor_position, sensor_direction, fov_angle, reference_frame)"),
    ("events", "ManeuverEvent", None),
    ("events", "ManeuverReport", "(start, end, distance_threshold, velocity_threshold)"),
    ("events", "ProximityEvent", None),
    ("events", "ProximityReport", "(start, end, distance_threshold)"),
    ("propagation", "ForceProperties",
     "(srp_coefficient, srp_area, drag_coefficient, drag_area, mass, mean_motion_dot, mean_motion_dot_dot)"),
    ("propagation", "InertialPropagator", None),
    ("propagation", "SGP4Output", None),
    ("propagation", "BatchPropagator", "()"),
    ("propagation", "PropagationBackend", None),
    ("estimation", "Observation", "(sensor, epoch, observed_teme_topocentric, observer_teme_position)"),
    ("estimation", "ObservationResidual", None),
    ("estimation", "BatchLeastSquares", "(obs, a_priori)"),
    ("estimation", "Covariance", None),
    ("estimation", "ObservationAssociation", None),
    ("estimation", "ObservationCollection", "(obs)"),
    ("estimation", "CollectionAssociationReport", None),
]

IDS = [name for _, name, _ in CLASSES]

# Classes without a Python constructor that still say what they hold.
DOCUMENTED = {"Covariance"}


def test_there_are_59_classes():
    assert len(CLASSES) == 59


def test_top_module_names():
    assert m.__all__ == SUBMODULES + ["get_thread_count", "set_thread_count"]
    assert m.__doc__ == ""
    assert orvantis.InternalError.__bases__ == (BaseException,)


@pytest.mark.parametrize("name", SUBMODULES)
def test_submodules_are_entered_into_sys_modules(name):
    submodule = getattr(m, name)
    assert sys.modules[f"orvantis._orvantis.{name}"] is submodule
    assert submodule.__name__ == name
    expected = [cls for sub, cls, _ in CLASSES if sub == name]
    if name == "propagation":
        expected += ["b_star_to_drag_coefficient", "drag_coefficient_to_b_star"]
    assert submodule.__all__ == expected
    assert [getattr(submodule, n) for n in submodule.__all__]


def test_import_from_dotted_submodule():
    from orvantis._orvantis.time import Epoch  # noqa: F401
    import orvantis._orvantis.events as events

    assert events is m.events


@pytest.mark.parametrize("submodule,name,signature", CLASSES, ids=IDS)
def test_type_properties(submodule, name, signature):
    cls = getattr(getattr(m, submodule), name)
    assert cls.__module__ == "builtins"
    assert cls.__name__ == name and cls.__qualname__ == name
    assert repr(cls) == f"<class 'builtins.{name}'>"
    # No instance dictionary, no weak references, no cyclic garbage collection.
    assert cls.__dictoffset__ == 0
    assert cls.__weakrefoffset__ == 0
    assert not cls.__flags__ & (1 << 14)  # Py_TPFLAGS_HAVE_GC
    if signature is None:
        assert (cls.__doc__ is None) != (name in DOCUMENTED)
        with pytest.raises(TypeError) as error:
            cls()
        assert str(error.value) == f"cannot create 'builtins.{name}' instances"
    else:
        assert cls.__text_signature__ == signature
        assert str(inspect.signature(cls)) == signature


@pytest.mark.parametrize("submodule,name,signature", CLASSES, ids=IDS)
def test_only_satellite_is_subclassable(submodule, name, signature):
    cls = getattr(getattr(m, submodule), name)
    if name == "Satellite":
        class Derived(cls):
            pass

        assert isinstance(Derived(), cls)
    else:
        with pytest.raises(TypeError):
            type("Derived", (cls,), {})


@pytest.mark.parametrize("instance", [
    m.enums.TimeSystem.UTC,
    m.events.CrossTagResult.RealUCT,
    m.propagation.PropagationBackend.Cpu,
    m.bodies.Satellite(),
], ids=lambda instance: type(instance).__name__)
def test_instances_take_no_new_attributes_and_no_weak_references(instance):
    with pytest.raises(AttributeError):
        instance.not_a_member = 1
    with pytest.raises(TypeError):
        weakref.ref(instance)


def test_argument_error_texts():
    vector = m.elements.CartesianVector
    cases = [
        ((1, 2), {}, "CartesianVector.__new__() missing 1 required positional argument: 'z'"),
        ((), {}, "CartesianVector.__new__() missing 3 required positional arguments: 'x', 'y', and 'z'"),
        ((1, 2, 3, 4), {}, "CartesianVector.__new__() takes 3 positional arguments but 4 were given"),
        ((1, 2, 3), {"w": 1}, "CartesianVector.__new__() got an unexpected keyword argument 'w'"),
        ((1, 2, 3), {"x": 1}, "CartesianVector.__new__() got multiple values for argument 'x'"),
    ]
    for args, kwargs, text in cases:
        with pytest.raises(TypeError) as error:
            vector(*args, **kwargs)
        assert str(error.value) == text


def test_list_arguments_take_sequences_only():
    tle = iss()
    epochs = [epoch(START), epoch(START + 0.1)]
    report = m.events.CloseApproachReport(epochs[0], epochs[1], 5.0)
    generator = (e for e in epochs)
    for value, kind in [(generator, "generator"), (iter(epochs), "list_iterator"), ({}, "dict"), (set(), "set"),
                        (frozenset(), "frozenset"), (5, "int")]:
        with pytest.raises(TypeError, match=f"^argument 'epochs': '{kind}' object is not a sequence$"):
            tle.propagate_to_epochs(value)
        with pytest.raises(TypeError, match=f"^argument 'close_approaches': '{kind}' object is not a sequence$"):
            report.close_approaches = value
    assert next(generator) is epochs[0]  # refused before a single item was taken
    assert len(tle.propagate_to_epochs(tuple(epochs))) == len(tle.propagate_to_epochs(epochs)) == 2
    report.close_approaches = ()
    assert report.close_approaches == []


def test_module_functions():
    for function, name in [
        (m.get_thread_count, "get_thread_count"),
        (m.set_thread_count, "set_thread_count"),
    ]:
        assert function.__module__ == m.__name__
        assert function.__name__ == name
    assert m.get_thread_count.__text_signature__ == "()"
    assert m.set_thread_count.__text_signature__ == "(count)"
    assert m.propagation.b_star_to_drag_coefficient.__module__ == "propagation"
    with pytest.raises(TypeError):
        m.get_thread_count(1)
