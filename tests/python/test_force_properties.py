import pytest

from orvantis.propagation import ForceProperties


def test_derived_terms():
    fp = ForceProperties(0.03, 1.0, 0.01, 1.0, 1.0, 0.0, 0.0)
    assert (fp.drag_term, fp.srp_term, fp.b_star) == (0.01, 0.03, 0.0007848294969690277)
    assert ForceProperties(0.5, 2.0, 0.5, 2.0, 4.0, 0.0, 0.0).b_star == 0.019620737424225692


def test_setters_change_one_field():
    fp = ForceProperties(0.5, 2.0, 0.5, 2.0, 4.0, 1e-5, 1e-9)
    fp.srp_area = 3.0
    assert fp.srp_term == 3.0 / 4.0 * 0.5
    assert (fp.srp_coefficient, fp.drag_coefficient, fp.drag_area, fp.mass) == (0.5, 0.5, 2.0, 4.0)
    with pytest.raises(TypeError) as error:
        fp.mass = "x"
    assert str(error.value).startswith("argument 'mass': ")
    assert fp.mass == 4.0
    with pytest.raises(AttributeError, match="can't delete attribute"):
        del fp.mass
    with pytest.raises(AttributeError):
        fp.b_star = 1.0


def test_constructor_needs_all_seven_values():
    with pytest.raises(TypeError, match="missing 3 required positional arguments: 'mass', 'mean_motion_dot', and "
                                        "'mean_motion_dot_dot'"):
        ForceProperties(1, 1, 1, 1)


def test_zero_mass_is_not_refused():
    fp = ForceProperties(1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0)
    assert fp.drag_term == float("inf")
