import math

import pytest

from orvantis._orvantis.elements import BoreToBodyAngles, CartesianVector, GeodeticPosition, SphericalVector


def components(v):
    return (v.x, v.y, v.z)


def test_arithmetic():
    a, b = CartesianVector(1, 2, 3), CartesianVector(1, 1, 1)
    assert components(a + b) == (2, 3, 4)
    assert components(a - b) == (0, 1, 2)
    for bad in (lambda: a + 1, lambda: 1 + a, lambda: a - "x"):
        with pytest.raises(TypeError):
            bad()
    c = a
    c += b
    assert components(a) == (1, 2, 3) and components(c) == (2, 3, 4)


def test_products_norms_and_summation_order():
    v, w = CartesianVector(0.1, 0.2, 0.3), CartesianVector(3.0, -2.0, 1e-17)
    assert v.magnitude == math.sqrt((0.1 * 0.1 + 0.2 * 0.2) + 0.3 * 0.3)
    assert v.dot(w) == (0.1 * 3.0 + 0.2 * -2.0) + 0.3 * 1e-17
    assert v.distance(w) == math.sqrt(((0.1 - 3.0) ** 2 + (0.2 + 2.0) ** 2) + (0.3 - 1e-17) ** 2)
    assert v.dot(other=w) == v.dot(w)


@pytest.mark.parametrize("a,b,expected", [
    ((1, 0, 0), (0, 1, 0), math.pi / 2),
    ((1, 2, 3), (0, 0, 0), 0.0),
    ((0, 0, 0), (0, 0, 0), 0.0),
    # Parallel and antiparallel vectors whose cosine rounds past ±1 still give 0 and π.
    ((0.1, 0.2, 0.3), (0.1, 0.2, 0.3), 0.0),
    ((1e-3, 7e-3, 3.3), (2e-3, 14e-3, 6.6), 0.0),
    ((0.1, 0.2, 0.3), (-0.3, -0.6, -0.9), math.pi),
])
def test_angle(a, b, expected):
    assert CartesianVector(*a).angle(CartesianVector(*b)) == pytest.approx(expected, abs=1e-15)
    assert not math.isnan(CartesianVector(*a).angle(CartesianVector(*b)))


def test_angle_propagates_nan():
    assert math.isnan(CartesianVector(math.nan, 0, 0).angle(CartesianVector(1, 0, 0)))


@pytest.mark.parametrize("v,expected", [
    ((0, -1, 0), (1, -90, 0)),
    ((0, 0, 2), (2, 0, 90)),
    ((-1, 0, 0), (1, 180, 0)),
])
def test_to_spherical(v, expected):
    s = CartesianVector(*v).to_spherical()
    assert (s.range, s.right_ascension, s.declination) == expected


def test_spherical_round_trip_and_setters():
    s = SphericalVector(1.0, 45.0, 30.0)
    back = s.to_cartesian().to_spherical()
    assert back.range == pytest.approx(1.0) and back.right_ascension == pytest.approx(45.0)
    assert back.declination == pytest.approx(30.0)
    assert components(SphericalVector(1.0, 0.0, 0.0).to_cartesian()) == (1.0, 0.0, 0.0)
    up = SphericalVector(2.0, 0.0, 90.0).to_cartesian()
    assert up.z == 2.0 and up.x == 2.0 * math.cos(90.0 * (math.pi / 180)) != 0.0
    s.right_ascension = 180.0
    assert s.to_cartesian().x == pytest.approx(-math.cos(math.radians(30.0)))
    assert s.range == 1.0
    with pytest.raises(TypeError) as error:
        s.range = "far"
    assert str(error.value).startswith("argument 'range': ")
    assert s.range == 1.0
    with pytest.raises(AttributeError, match="can't delete attribute"):
        del s.declination


def test_getters_return_copies_and_identity_equality():
    v = CartesianVector(1, 2, 3)
    assert v != CartesianVector(1, 2, 3)
    s = v.to_spherical()
    s.range = 0.0
    assert v.magnitude == math.sqrt(14)


@pytest.mark.parametrize("cls,names", [
    (GeodeticPosition, ("latitude", "longitude", "altitude")),
    (BoreToBodyAngles, ("earth_angle", "sun_angle", "moon_angle")),
    (CartesianVector, ("x", "y", "z")),
])
def test_read_only_values(cls, names):
    value = cls(*range(1, 4))
    assert tuple(getattr(value, n) for n in names) == (1.0, 2.0, 3.0)
    assert type(getattr(value, names[0])) is float
    with pytest.raises(AttributeError):
        setattr(value, names[0], 5.0)
    with pytest.raises(TypeError) as error:
        cls(1, "2", 3)
    assert str(error.value).startswith(f"argument '{names[1]}': ")


def test_float_conversion_accepts_number_like_objects():
    class Meters:
        def __float__(self):
            return 2.5

    assert CartesianVector(Meters(), True, 3).x == 2.5
