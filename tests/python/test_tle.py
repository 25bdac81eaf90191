import gc
import importlib.util
import logging
import os
import re
import sys
import threading

import numpy as np
import pytest
from concurrency import rounds_during
from sgp4.api import Satrec, SatrecArray, WGS72
from tle_cases import DEEP_SPACE, ISS, README_SET, assert_reads_as_sgp4, normalised, verification_sets

from orvantis.catalogs import TLECatalog
from orvantis.elements import CartesianState, KeplerianElements, KeplerianState, TLE
from orvantis.enums import Classification, KeplerianType, ReferenceFrame, TimeSystem
from orvantis.propagation import BatchPropagator, ForceProperties, PropagationBackend
from orvantis.time import Epoch, TimeSpan

DS50_JD = 2433281.5
SETS = verification_sets()
# Set 33334 fails the model's initialisation, as in the reference.
GOOD = [s for s in SETS if s[0][2:7] != "33334"]


def epochs_after(tle, minutes):
    return [tle.epoch + TimeSpan.from_minutes(m) for m in minutes]


@pytest.mark.parametrize("case", GOOD, ids=lambda c: c[0][2:7])
def test_lines_are_written_back(case):
    line_1, line_2 = case[:2]
    tle = TLE.from_lines(line_1, line_2)
    written_1, written_2 = tle.lines
    # The element set number (line 1, columns 65-68) and the revolution number (line 2, columns 64-68) are
    # not carried by the record; every other column comes back as read.
    assert written_1[:64] == normalised(line_1)[:64]
    assert written_2[:63] == line_2[:63]
    assert len(written_1) == len(written_2) == 69
    for line in (written_1, written_2):
        total = sum(int(c) if c.isdigit() else (1 if c == "-" else 0) for c in line[:68])
        assert line[68] == str(total % 10)


@pytest.mark.parametrize("lines", [s[:2] for s in GOOD] + [README_SET], ids=lambda c: c[0][2:7])
def test_sets_read_as_the_sgp4_package_reads_them(lines):
    assert_reads_as_sgp4(TLE.from_lines(*lines), *lines)


def test_rejected_lines_raise_value_error():
    with pytest.raises(ValueError, match="perturbed eccentricity"):
        TLE.from_lines(*[s for s in SETS if s[0][2:7] == "33334"][0][:2])
    with pytest.raises(ValueError):
        TLE.from_lines("1 garbage", "2 garbage")
    bad_class = ISS[0][:7] + "X" + ISS[0][8:]
    with pytest.raises(ValueError, match="^Invalid TLE classification: X$"):
        TLE.from_lines(bad_class, ISS[1])
    blank_class = ISS[0][:7] + " " + ISS[0][8:]
    with pytest.raises(ValueError, match="^Invalid TLE classification:  $"):
        TLE.from_lines(blank_class, ISS[1])
    # Type 6 can be written but not read; the type is checked before the classification.
    osculating = ISS[0][:62] + "6" + ISS[0][63:]
    for line_1 in (osculating, osculating[:7] + "X" + osculating[8:]):
        with pytest.raises(ValueError, match="^Invalid KeplerianType value"):
            TLE.from_lines(line_1, ISS[1])


# The library reads a line up to a NUL: line 1 would end inside the epoch, line 2 inside the mean motion; a NUL
# after the last column leaves a line that is not what the library reads. Each is named as given.
CUT_1 = ISS[0][:30] + "\0" + ISS[0][31:]
CUT_2 = ISS[1][:55] + "\0" + ISS[1][56:]


@pytest.mark.parametrize("lines,named", [
    ((CUT_1, ISS[1]), 1),
    ((ISS[0], CUT_2), 2),
    ((ISS[0], ISS[1] + "\0"), 2),
    ((CUT_1, CUT_2), 1),
    (("ISS", CUT_1, ISS[1]), 2),
    (("ISS", ISS[0], CUT_2), 3),
], ids=["two-1", "two-2", "two-after-2", "two-both", "three-1", "three-2"])
def test_element_lines_holding_a_nul_are_refused_naming_the_line(lines, named):
    with pytest.raises(ValueError) as raised:
        TLE.from_lines(*lines)
    assert type(raised.value) is ValueError
    assert raised.value.args == ("line_%d contains a NUL byte" % named,)


def test_a_name_line_keeps_its_nul_as_the_catalogue_does(tmp_path):
    path = tmp_path / "named.tle"
    path.write_text("0 ISS\0 (ZARYA)\n" + ISS[0] + "\n" + ISS[1] + "\n")
    catalog = TLECatalog.from_tle_file(str(path))
    (key,) = catalog.keys()
    assert TLE.from_lines("0 ISS\0 (ZARYA)", *ISS).name == catalog[key].name == "ISS\0 (ZARYA)"


def test_positive_exponents_are_written_with_a_plus():
    forces = ForceProperties(0.0, 1.0, 20.0, 1.0, 1.0, 1e-4, 2.5)  # B* and the second derivative above 1
    line_1 = TLE.from_elements(make_state(), force_properties=forces).lines[0]
    assert (line_1[44:52], line_1[53:61]) == (" 25000+1", " 15697+1")


def test_three_line_form_and_names():
    assert TLE.from_lines(*ISS).name is None
    assert TLE.from_lines("0 ISS", *ISS, ).id != TLE.from_lines("0 ISS", *ISS).id


LONG_NAME = "1 SATELLITE WHOSE NAME RUNS PAST THE SIXTY-NINE COLUMNS OF AN ELEMENT LINE"


# (name line, name): a leading "0 " is dropped and the rest trimmed. Names that begin with a digit, or with "1 " or
# "2 ", are names when the line checks refuse them as element lines: too short, cut by a NUL, or with a column
# between fields filled. The catalogue reads them alike.
@pytest.mark.parametrize("line,name", [
    ("0 ISS (ZARYA)  ", "ISS (ZARYA)"),
    ("ISS (ZARYA)", "ISS (ZARYA)"),
    (" 0 ISS", "0 ISS"),
    ("0 ", ""),
    ("1 SAT", "1 SAT"),
    ("2 SAT", "2 SAT"),
    ("1998-067A", "1998-067A"),
    (LONG_NAME, LONG_NAME),
    ("2 04632", "2 04632"),
    (DEEP_SPACE[0][:67], DEEP_SPACE[0][:67]),
    (DEEP_SPACE[0][:30] + "\0" + DEEP_SPACE[0][31:], DEEP_SPACE[0][:30] + "\0" + DEEP_SPACE[0][31:]),
    (DEEP_SPACE[1][:16] + "-" + DEEP_SPACE[1][17:], DEEP_SPACE[1][:16] + "-" + DEEP_SPACE[1][17:]),
], ids=["zero", "plain", "blank-zero", "zero-only", "one", "two", "designator", "long", "number", "cut", "nul",
        "filled"])
def test_a_name_line_that_is_no_element_line_names_the_set(tmp_path, line, name):
    assert TLE.from_lines(line, *ISS).name == name
    path = tmp_path / "named.tle"
    path.write_bytes((line + "\n" + ISS[0] + "\n" + ISS[1] + "\n").encode())
    catalog = TLECatalog.from_tle_file(str(path))
    (key,) = catalog.keys()
    assert catalog[key].name == name


# Another set's element line in the name's place, left there by a missing line or by two lines joined into one,
# whatever follows its columns.
@pytest.mark.parametrize("line,number", [
    (DEEP_SPACE[0], 1),
    (DEEP_SPACE[1], 2),
    (ISS[0], 1),
    (DEEP_SPACE[0] + DEEP_SPACE[1], 1),
    (DEEP_SPACE[1] + "\0 more", 2),
], ids=["other-1", "other-2", "own-1", "joined", "nul-after-2"])
def test_an_element_line_as_the_name_line_is_refused(line, number):
    with pytest.raises(ValueError) as raised:
        TLE.from_lines(line, *ISS)
    assert type(raised.value) is ValueError
    assert raised.value.args == ("the name line is an element line %d: a set lacks a line" % number,)


def test_fields_of_a_parsed_set():
    tle = TLE.from_lines(*ISS)
    assert tle.norad_id == 25544 and tle.designator == "98067A"
    assert tle.classification == Classification.Unclassified
    assert tle.type == KeplerianType.MeanKozaiGP
    assert tle.epoch.time_system == TimeSystem.UTC
    assert tle.epoch.to_iso() == "2024-05-16T09:30:00.000"
    assert (tle.inclination, tle.raan, tle.eccentricity) == (51.64, 208.9163, 0.0006317)
    # The Kozai mean motion of the lines comes back; the stored axis is the Brouwer one.
    assert tle.mean_motion == pytest.approx(15.5, rel=1e-13)
    assert tle.mean_motion_dot == 0.00016717 and tle.b_star == pytest.approx(0.0001027, rel=1e-12)
    satrec = Satrec.twoline2rv(*ISS, WGS72)  # apogee and perigee heights in Earth radii of 6378.135 km
    assert (tle.apoapsis, tle.periapsis) == pytest.approx(
        ((satrec.alta + 1) * 6378.135, (satrec.altp + 1) * 6378.135), rel=1e-12)
    assert len(tle.id) == 36 and tle.id[14] == "4"
    with pytest.raises(AttributeError):
        tle.name = "x"
    with pytest.raises(TypeError):
        TLE()


def make_state(keplerian_type=KeplerianType.MeanBrouwerGP):
    epoch = Epoch.from_iso("2024-05-16T09:30:00.000", TimeSystem.UTC)
    elements = KeplerianElements(7000.0, 0.01, 51.6, 10.0, 20.0, 30.0)
    return KeplerianState(epoch, elements, ReferenceFrame.TEME, keplerian_type)


def test_from_elements_defaults_and_ids():
    tle = TLE.from_elements(make_state())
    assert tle.id == "SAT-99999" and tle.name is None and tle.designator == ""
    assert tle.classification == Classification.Unclassified
    assert (tle.b_term, tle.agom, tle.b_star) == (0.01, 0.03, 0.01 / 12.741621)
    assert (tle.apoapsis, tle.periapsis) == (pytest.approx(7070.0), pytest.approx(6930.0))
    assert TLE.from_elements(make_state(), name="A").id == "A"
    assert TLE.from_elements(make_state(), norad_id=25544).id == "SAT-25544"
    custom = TLE.from_elements(make_state(KeplerianType.MeanBrouwerXP), classification=Classification.Secret,
                               designator="24001A", force_properties=ForceProperties(1.2, 2.0, 2.2, 3.0, 4.0, 0, 0))
    assert custom.classification == Classification.Secret and custom.designator == "24001A"
    assert custom.b_term == 3.0 / 4.0 * 2.2 and custom.agom == 2.0 / 4.0 * 1.2
    assert custom.lines[0][7] == "S"
    with pytest.raises(OverflowError):
        TLE.from_elements(make_state(), norad_id=2 ** 31)


def edited(line, column, text):
    """`line` with `text` written over it from a 1-based column."""
    return line[:column - 1] + text + line[column - 1 + len(text):]


@pytest.mark.parametrize("line, column, text, message", [
    (2, 53, "15.1558e+86", "line 2: bad mean motion in columns 53-63"),
    (2, 53, " 0.00000000", "line 2: mean motion in columns 53-63 is not positive"),
    (2, 53, "-15.5000000", "line 2: bad mean motion in columns 53-63"),
    (2, 9, "0x1p1000", "line 2: bad inclination in columns 9-16"),
    (2, 9, "-34.0000", "line 2: bad inclination in columns 9-16"),
    (2, 9, "9890000.", "line 2: inclination in columns 9-16 is outside 0 to 180 degrees"),
    (2, 18, "325.E288", "line 2: bad right ascension in columns 18-25"),
    (2, 18, "34999942", "line 2: right ascension in columns 18-25 is outside 0 to 360 degrees"),
    (2, 35, "     inf", "line 2: bad argument of perigee in columns 35-42"),
    (2, 44, "     nan", "line 2: bad mean anomaly in columns 44-51"),
    (1, 19, "23366.50000000", "line 1: day of year 366.50000000 in columns 21-32 is not within 2023"),
    (1, 34, " 1.6717e-4", "line 1: bad first derivative of mean motion in columns 34-43"),
])
def test_fields_outside_the_layout_are_refused_naming_their_columns(line, column, text, message):
    lines = list(ISS)
    lines[line - 1] = edited(lines[line - 1], column, text)
    with pytest.raises(ValueError, match="^TleLinesToArray: " + re.escape(message)):
        TLE.from_lines(*lines)


# A set whose line 2 lost two characters of the argument of perigee, and the line before the loss.
SHIFTED = ("1 09880U 77021A   06176.56157475  .00000421  00000-0  10000-3 0  9814",
           "2 09880  64.5968 349.3786 7069051 270.02  16.3320  2.00813614112380")
UNSHIFTED = "2 09880  64.5968 349.3786 7069051 270.0229  16.3320  2.00813614112380"


@pytest.mark.parametrize("lines, message", [
    ((README_SET[0][:22], README_SET[1]), "line 1: ends at column 22, inside the epoch in columns 19-32"),
    ((README_SET[0][:30], README_SET[1]), "line 1: ends at column 30, inside the epoch in columns 19-32"),
    ((README_SET[0], README_SET[1][:56]), "line 2: ends at column 56, inside the mean motion in columns 53-63"),
    ((README_SET[0], edited(README_SET[1], 17, "-")), "line 2: column 17 is not blank"),
    (SHIFTED, "line 2: column 43 is not blank"),
    (("ISS", README_SET[0][:61], README_SET[1]), "line 1: ends at column 61, before the ephemeris type in column 63"),
    (("ISS", README_SET[0], README_SET[1][:67]),
     "line 2: ends at column 67, inside the revolution number in columns 64-68"),
], ids=["1-cut-22", "1-cut-30", "2-cut-56", "2-sign-17", "2-shifted", "three-1-cut-61", "three-2-cut-67"])
def test_element_lines_cut_short_or_shifted_are_refused_naming_their_columns(lines, message):
    with pytest.raises(ValueError) as raised:
        TLE.from_lines(*lines)
    assert type(raised.value) is ValueError
    assert raised.value.args == ("TleLinesToArray: " + message,)


def test_lines_reaching_column_68_read_whole():
    whole = TLE.from_lines(*README_SET)
    for lines in ((README_SET[0][:68], README_SET[1][:68]), (README_SET[0][:68] + "  ", README_SET[1] + "   ")):
        tle = TLE.from_lines(*lines)
        assert tle.lines == whole.lines and tle.epoch.days_since_1950 == whole.epoch.days_since_1950
    before_the_loss = TLE.from_lines(SHIFTED[0], UNSHIFTED)
    assert (before_the_loss.mean_anomaly, before_the_loss.mean_motion) == (16.332, pytest.approx(2.00813614, rel=1e-14))
    assert_reads_as_sgp4(before_the_loss, SHIFTED[0], UNSHIFTED)


@pytest.mark.parametrize("field, norad_id", [("    5", 5), ("   39", 39), ("  123", 123), ("00005", 5),
                                             ("Z9999", 339999)])
def test_satellite_numbers_right_aligned_or_alpha_5(field, norad_id):
    tle = TLE.from_lines(edited(ISS[0], 3, field), edited(ISS[1], 3, field))
    assert tle.norad_id == norad_id
    assert TLE.from_lines(*tle.lines).norad_id == norad_id


def test_elements_whose_propagation_is_not_finite_are_refused():
    # A semi-major axis of 3.2e-54 km is a mean motion of 1.5e87 rev/day.
    tiny = KeplerianState(make_state().epoch, KeplerianElements(3.2e-54, 0.01, 51.6, 10.0, 20.0, 30.0),
                          ReferenceFrame.TEME, KeplerianType.MeanBrouwerGP)
    with pytest.raises(ValueError, match="not a finite number"):
        TLE.from_elements(tiny)
    tle = TLE.from_lines(*ISS)
    with pytest.raises(ValueError, match="not a finite number"):
        tle.get_state_at_epoch(tle.epoch + TimeSpan.from_days(1e300))


@pytest.mark.parametrize("arguments, message", [
    ({"norad_id": 340000}, "norad_id 340000 is outside 0 to 339999"),
    ({"norad_id": -1}, "norad_id -1 is outside 0 to 339999"),
    ({"norad_id": 2 ** 31 - 1}, "norad_id 2147483647 is outside 0 to 339999"),
    ({"designator": "98067ABC9"}, "designator '98067ABC9' is longer than the 8 columns of its field"),
    ({"designator": "98067é"}, "designator '98067é' is not printable ASCII"),
    ({"designator": "98067\n"}, "designator '98067\n' is not printable ASCII"),
])
def test_from_elements_refuses_what_the_lines_cannot_carry(arguments, message):
    with pytest.raises(ValueError, match="^" + re.escape(message)):
        TLE.from_elements(make_state(), **arguments)


def test_from_elements_takes_the_edges_of_the_line_fields():
    tle = TLE.from_elements(make_state(), norad_id=339999, designator="98067ABC")
    line_1, line_2 = tle.lines
    assert (line_1[2:7], line_2[2:7], line_1[9:17]) == ("Z9999", "Z9999", "98067ABC")
    again = TLE.from_lines(line_1, line_2)
    assert (again.norad_id, again.designator) == (339999, "98067ABC")
    assert TLE.from_elements(make_state(), norad_id=0).lines[0][2:7] == "00000"


@pytest.mark.parametrize("elements, message", [
    ((7000.0, 0.01, 9890000.0, 10.0, 20.0, 30.0), "line 2: inclination 9890000 does not fit columns 9-16"),
    ((7000.0, 0.01, -34.0, 10.0, 20.0, 30.0), "line 2: inclination -34 does not fit columns 9-16"),
    ((7000.0, 0.01, 51.6, 34999942.0, 20.0, 30.0), "line 2: right ascension 34999942 does not fit columns 18-25"),
    ((7000.0, 0.01, 51.6, 10.0, 20.0, -30.0), "line 2: mean anomaly -30 does not fit columns 44-51"),
    ((7000.0, 0.01, 51.6, 10.0, 400.0, 30.0), "line 2: argument of perigee 400 does not fit columns 35-42"),
])
def test_lines_refuse_a_value_that_does_not_fit(elements, message):
    state = KeplerianState(make_state().epoch, KeplerianElements(*elements), ReferenceFrame.TEME,
                           KeplerianType.MeanBrouwerGP)
    tle = TLE.from_elements(state)
    with pytest.raises(ValueError, match="^TleGPArrayToLines: " + re.escape(message) + "$"):
        tle.lines


def test_an_epoch_outside_the_two_digit_years_is_not_written():
    late = KeplerianState(Epoch.from_iso("2057-01-01T00:00:00.000", TimeSystem.UTC),
                          KeplerianElements(7000.0, 0.01, 51.6, 10.0, 20.0, 30.0), ReferenceFrame.TEME,
                          KeplerianType.MeanBrouwerGP)
    with pytest.raises(ValueError, match="^TleGPArrayToLines: line 1: epoch .* does not fit columns 19-32$"):
        TLE.from_elements(late).lines


def test_kozai_and_brouwer_sets():
    kozai = TLE.from_elements(make_state(KeplerianType.MeanKozaiGP))
    brouwer = TLE.from_elements(make_state(KeplerianType.MeanBrouwerGP))
    assert kozai.mean_motion != brouwer.mean_motion
    assert kozai.mean_motion == KeplerianElements(7000.0, 0.01, 51.6, 0, 0, 0).get_mean_motion(
        KeplerianType.MeanKozaiGP)
    # Read back from its lines, a Kozai set keeps its axis.
    again = TLE.from_lines(*kozai.lines)
    assert again.semi_major_axis == pytest.approx(7000.0, rel=1e-9)


@pytest.mark.parametrize("case", GOOD, ids=lambda c: c[0][2:7])
def test_propagate_to_epochs_matches_sgp4(case):
    line_1, line_2, start, stop, step = case
    tle = TLE.from_lines(line_1, line_2)
    satrec = Satrec.twoline2rv(line_1, line_2, WGS72)
    # The case's own time grid, where the reference propagates.
    minutes = [m for m in np.arange(start, stop + step / 2, step)[:40] if satrec.sgp4_tsince(m)[0] == 0]
    epochs = epochs_after(tle, minutes)
    states = tle.propagate_to_epochs(epochs)
    # The reference is driven by the same minutes from the epoch that the day counts stand for.
    reference = [satrec.sgp4_tsince((e.days_since_1950 - tle.epoch.days_since_1950) * 1440.0) for e in epochs]
    r = np.array([ref[1] for ref in reference])
    v = np.array([ref[2] for ref in reference])
    ours = np.array([[s.position.x, s.position.y, s.position.z] for s in states])
    ours_v = np.array([[s.velocity.x, s.velocity.y, s.velocity.z] for s in states])
    assert np.abs(ours - r).max() < 2e-6 and np.abs(ours_v - v).max() < 2e-9
    assert all(s.frame == ReferenceFrame.TEME for s in states)
    assert [s.epoch.days_since_1950 for s in states] == [e.days_since_1950 for e in epochs]


def test_propagate_batch_rows_and_equal_drivers():
    tles = [TLE.from_lines(*s[:2]) for s in GOOD[:3]]
    epochs = epochs_after(tles[0], [0.0, 60.0, 120.0])
    rows = TLE.propagate_batch(tles, epochs)
    assert [len(r) for r in rows] == [3, 3, 3]
    for tle, row in zip(tles, rows):
        single = tle.propagate_to_epochs(epochs)
        assert [s.position.x for s in row] == [s.position.x for s in single]
        # The batch takes the library's vector path: the single propagation's state up to rounding.
        direct = tle.get_state_at_epoch(epochs[2])
        assert row[2].position.x == pytest.approx(direct.position.x, rel=0, abs=1e-9)
    assert [[s.position.x for s in r] for r in BatchPropagator().propagate_batch(tles, epochs)] == \
        [[s.position.x for s in r] for r in rows]
    twice = TLE.propagate_batch([tles[0], tles[0]], epochs)
    assert [s.position.y for s in twice[0]] == [s.position.y for s in twice[1]]


@pytest.mark.skipif(sys.version_info >= (3, 12), reason="the collector runs between bytecodes only, not within a call")
@pytest.mark.parametrize("batch", [TLE.propagate_batch, BatchPropagator().propagate_batch],
                         ids=["TLE", "BatchPropagator"])
def test_a_batch_makes_its_rows_before_its_states(batch):
    # Every row is made before any state, so the collector's passes that making the rows provokes find no state
    # to visit, and the states, which the collector does not track, provoke none.
    tles = [TLE.from_lines(*s[:2]) for s in GOOD[:6]]
    epochs = epochs_after(tles[0], [float(m) for m in range(37)])
    passes, holding_states = [], []

    def look(phase, info):
        if phase != "start":
            return
        passes.append(info["generation"])
        holding_states.extend(o for o in gc.get_objects() if type(o) is list and
                              any(type(x) is CartesianState for x in gc.get_referents(o)))

    threshold = gc.get_threshold()
    gc.collect()
    gc.set_threshold(1)
    gc.callbacks.append(look)
    try:
        rows = batch(tles, epochs)
    finally:
        gc.callbacks.remove(look)
        gc.set_threshold(*threshold)
    assert passes  # the rows provoked passes
    assert not any(seen is row for seen in holding_states for row in rows)
    assert [len(row) for row in rows] == [len(epochs)] * len(tles)
    assert not gc.is_tracked(rows[0][0])


def test_empty_tables():
    tle = TLE.from_lines(*ISS)
    epochs = epochs_after(tle, [0.0, 1.0])
    assert tle.propagate_to_epochs([]) == []
    assert TLE.propagate_batch([], epochs) == []
    assert TLE.propagate_batch([tle, tle], []) == [[], []]
    assert BatchPropagator().propagate_batch([tle, tle, tle], []) == [[], [], []]


def decaying_set():
    # A low orbit with heavy drag decays within days.
    state = KeplerianState(Epoch.from_iso("2024-01-01T00:00:00.000", TimeSystem.UTC),
                           KeplerianElements(6530.0, 0.001, 51.6, 0, 0, 0), ReferenceFrame.TEME,
                           KeplerianType.MeanBrouwerGP)
    return TLE.from_elements(state, force_properties=ForceProperties(0, 1, 12.0, 1, 1, 0, 0))


def test_a_failure_ends_the_batch_without_a_partial_result():
    good, bad = TLE.from_lines(*ISS), decaying_set()
    epochs = epochs_after(bad, [0.0, 60.0 * 24 * 30])
    for call in (lambda: TLE.propagate_batch([good, bad, good], epochs),
                 lambda: bad.propagate_to_epochs(epochs),
                 lambda: BatchPropagator().propagate_batch([bad], epochs)):
        with pytest.raises(ValueError, match="^CPU propagation failed: \\S"):
            call()
    with pytest.raises(ValueError) as error:
        bad.get_state_at_epoch(epochs[1])
    assert error.value.args[0] == error.value.args[0].strip() and "CPU" not in error.value.args[0]


def test_a_batch_fails_as_its_first_failing_propagation():
    good, bad = TLE.from_lines(*ISS), decaying_set()
    # Ten days from its epoch on, every later epoch fails too; the batch names the first in order.
    epochs = epochs_after(bad, [0.0, 60.0 * 24 * 10, 60.0 * 24 * 20, 60.0 * 24 * 30])
    first = next(e for e in epochs if not succeeds(bad, e))
    with pytest.raises(ValueError) as single:
        bad.get_state_at_epoch(first)
    for call in (lambda: TLE.propagate_batch([good, bad, bad], epochs),
                 lambda: bad.propagate_to_epochs(epochs),
                 lambda: BatchPropagator().propagate_batch([good, bad], epochs)):
        with pytest.raises(ValueError) as batch:
            call()
        assert batch.value.args[0] == "CPU propagation failed: " + single.value.args[0]


def succeeds(tle, epoch):
    try:
        tle.get_state_at_epoch(epoch)
        return True
    except ValueError:
        return False


def element_sets_of_the_benchmarks():
    path = os.path.join(os.path.dirname(__file__), "..", "..", "bench", "element_sets.py")
    spec = importlib.util.spec_from_file_location("element_sets", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.element_sets(12, 10.0, 145)


def test_batches_agree_with_single_propagations_on_the_benchmark_sets():
    sets, jd, fr = element_sets_of_the_benchmarks()
    tles = [TLE.from_lines(*lines) for lines in sets]
    epochs = epochs_after(tles[0], [j * 10.0 for j in range(len(fr))])
    rows = TLE.propagate_batch(tles, epochs)
    worst = {True: 0.0, False: 0.0}
    for tle, row in zip(tles, rows):
        deep = 1440.0 / tle.mean_motion >= 225.0
        for epoch, state in zip(epochs, row):
            single = tle.get_state_at_epoch(epoch)
            worst[deep] = max(worst[deep], max(abs(a - b) for a, b in zip(xyz(state), xyz(single))))
    deep = sum(1440.0 / t.mean_motion >= 225.0 for t in tles)
    assert deep > 200 and len(tles) - deep > 50
    assert worst[False] < 1e-6 and worst[True] < 1e-6, worst


def xyz(state):
    return (state.position.x, state.position.y, state.position.z,
            state.velocity.x, state.velocity.y, state.velocity.z)


def test_tai_epoch_is_read_as_utc():
    tle = TLE.from_lines(*ISS)
    utc = tle.epoch + TimeSpan.from_minutes(30.0)
    tai = Epoch.from_days_since_1950(utc.days_since_1950, TimeSystem.TAI)
    a, b = tle.get_state_at_epoch(utc), tle.get_state_at_epoch(tai)
    assert a.position.x == b.position.x and b.epoch.time_system == TimeSystem.TAI


def test_cartesian_and_keplerian_state_at_epoch():
    tle = TLE.from_lines(*ISS)
    two_body = tle.cartesian_state
    assert two_body.epoch == tle.epoch and two_body.frame == ReferenceFrame.TEME
    assert two_body.position.x != tle.get_state_at_epoch(tle.epoch).position.x
    later = Epoch.from_days_since_1950(tle.epoch.days_since_1950 + 0.5, TimeSystem.TAI)
    mean = tle.get_keplerian_state_at_epoch(later)
    assert mean.type == KeplerianType.MeanKozaiGP and mean.frame == ReferenceFrame.TEME and mean.epoch == later
    satrec = Satrec.twoline2rv(*ISS, WGS72)
    satrec.sgp4_tsince(720.0)
    assert mean.inclination == pytest.approx(np.degrees(satrec.im), abs=1e-9)
    assert mean.eccentricity == pytest.approx(satrec.em, abs=1e-12)
    assert mean.semi_major_axis == pytest.approx(satrec.am * 6378.135, rel=1e-10)


def test_batch_propagator_settings_and_errors():
    propagator = BatchPropagator()
    assert propagator.is_gpu_available() is False
    propagator.set_backend(PropagationBackend.Cpu)
    propagator.set_gpu_threshold(0)
    propagator.set_gpu_threshold(threshold=2 ** 64 - 1)
    with pytest.raises(OverflowError):
        propagator.set_gpu_threshold(-1)
    with pytest.raises(TypeError, match="^argument 'backend': "):
        propagator.set_backend(1)
    with pytest.raises(TypeError, match="^argument 'tles': a str is not taken as a list"):
        propagator.propagate_batch("tles", [])
    with pytest.raises(TypeError, match="^argument 'epochs': "):
        propagator.propagate_batch([], [1.0])
    assert BatchPropagator.propagate_batch.__text_signature__ == "($self, tles, epochs)"
    assert BatchPropagator.propagate_batch.__doc__.startswith("Propagate multiple TLEs to multiple epochs\n")


def test_other_threads_run_while_a_batch_propagates():
    # A half-day resonant set two months after its epoch: each propagation integrates the resonance from the
    # epoch, so that propagating outlasts building the states, which holds the interpreter.
    molniya = next(s for s in GOOD if s[0][2:7] == "08195")
    tles = [TLE.from_lines(*molniya[:2])] * 20
    epochs = epochs_after(tles[0], list(np.arange(86400.0, 86400.0 + 1440.0, 0.25)))
    assert rounds_during(lambda: TLE.propagate_batch(tles, epochs)) > 0


DECAYING = """
        import logging
        from orvantis.elements import KeplerianElements, KeplerianState, TLE
        from orvantis.enums import KeplerianType, ReferenceFrame, TimeSystem
        from orvantis.propagation import ForceProperties
        from orvantis.time import Epoch, TimeSpan
        seen = []
        class Collect(logging.Handler):
            def emit(self, record):
                seen.append((record.levelname, record.getMessage()))
        logger = logging.getLogger("orvantis.elements.tle")
        logger.addHandler(Collect())
        state = KeplerianState(Epoch.from_iso("2024-01-01T00:00:00.000", TimeSystem.UTC),
                               KeplerianElements(6530.0, 0.001, 51.6, 0, 0, 0), ReferenceFrame.TEME,
                               KeplerianType.MeanBrouwerGP)
        bad = TLE.from_elements(state, force_properties=ForceProperties(0, 1, 12.0, 1, 1, 0, 0))
        bad_epoch = bad.epoch + TimeSpan.from_days(30.0)
        def fail():
            try:
                bad.get_state_at_epoch(bad_epoch)
            except ValueError as e:
                return e.args[0]
"""


def test_failed_propagation_logs_debug(run_python):
    # Levels are fixed at a logger's first record in a process: a fresh interpreter.
    process = run_python(DECAYING + """
        logger.setLevel(logging.DEBUG)
        text = fail()
        print(len(seen), seen[0][0])
        print(seen[0][1].endswith(" propagating UNKNOWN TLE to " + bad_epoch.to_iso()))
        print(seen[0][1].startswith(text))
    """)
    assert process.stdout.split() == ["1", "DEBUG", "True", "True"]


def test_a_failed_batch_logs_its_first_failure_alone(run_python):
    process = run_python(DECAYING + """
        logger.setLevel(logging.DEBUG)
        try:
            TLE.propagate_batch([bad, bad], [bad.epoch, bad_epoch, bad_epoch + TimeSpan.from_days(1.0)])
        except ValueError as e:
            text = e.args[0]
        print(len(seen))
        print(seen[0][1].endswith(" propagating UNKNOWN TLE to " + bad_epoch.to_iso()))
        print(text == "CPU propagation failed: " + fail())
    """)
    assert process.stdout.split() == ["1", "True", "True"]


def test_log_levels_are_fixed_at_the_first_record(run_python):
    process = run_python(DECAYING + """
        logger.setLevel(logging.WARNING)
        fail()                          # first record: the logger wants WARNING and above
        logger.setLevel(logging.DEBUG)  # lowering the level later is not seen
        fail()
        print(seen)
    """)
    assert process.stdout.strip() == "[]"


def test_raising_the_level_later_takes_effect(run_python):
    process = run_python(DECAYING + """
        logger.setLevel(logging.DEBUG)
        fail()
        logger.setLevel(logging.INFO)
        fail()
        print(len(seen))
    """)
    assert process.stdout.strip() == "1"


def test_batch_propagator_stays_borrowed_while_it_propagates():
    propagator = BatchPropagator()
    tles = [TLE.from_lines(*ISS)] * 40
    epochs = epochs_after(tles[0], list(np.arange(0.0, 1440.0, 0.25)))
    finished = threading.Event()
    errors = []

    def run():
        try:
            propagator.propagate_batch(tles, epochs)
        finally:
            finished.set()

    worker = threading.Thread(target=run)
    worker.start()
    while not finished.is_set():
        try:
            propagator.set_backend(PropagationBackend.Cpu)
        except RuntimeError as error:
            errors.append(str(error))
            break
    worker.join()
    assert errors == ["Already borrowed"]
    assert propagator.is_gpu_available() is False  # given back afterwards
    propagator.set_gpu_threshold(5)
