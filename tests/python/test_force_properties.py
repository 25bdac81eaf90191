import pytest

from orvantis.propagation import ForceProperties, b_star_to_drag_coefficient, drag_coefficient_to_b_star


def test_derived_terms():
    fp = ForceProperties(0.03, 1.0, 0.01, 1.0, 1.0, 0.0, 0.0)
    assert (fp.drag_term, fp.srp_term, fp.b_star) == (0.01, 0.03, 0.01 / 12.741621)
    assert ForceProperties(0.5, 2.0, 0.5, 2.0, 4.0, 0.0, 0.0).b_star == 2.0 / 4.0 * 0.5 / 12.741621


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


def test_module_functions_scale_by_the_b_star_factor():
    assert b_star_to_drag_coefficient(0.0001) == 0.0001 * 12.741621
    assert drag_coefficient_to_b_star(0.01) == 0.01 / 12.741621
    assert b_star_to_drag_coefficient(b_star=1) == 12.741621
    assert drag_coefficient_to_b_star(drag_coefficient=12.741621) == 1.0
    assert b_star_to_drag_coefficient.__text_signature__ == "(b_star)"
    with pytest.raises(TypeError, match="^argument 'b_star': "):
        b_star_to_drag_coefficient("1")
    with pytest.raises(TypeError, match="^argument 'drag_coefficient': ") as error:
        drag_coefficient_to_b_star("0.01")
    assert isinstance(error.value.__cause__, TypeError)
