"""TLECatalog.fit_best_tle: one element set fitted by batch least squares to angles simulated from every set of
a catalog. The sets of one object are fitted from observations of one truth; their positions come from the sgp4
package."""

import logging
import math
import re
import threading

import numpy as np
import pytest
from concurrency import rounds_during
from orbits import ISS_1, ISS_2, START, epoch, reference_positions, xyz

from orvantis.bodies import Satellite
from orvantis.catalogs import TLECatalog
from orvantis.elements import TLE, KeplerianElements, KeplerianState
from orvantis.enums import Classification, KeplerianType, ReferenceFrame
from orvantis.estimation import BatchLeastSquares
from orvantis.propagation import ForceProperties

# The log bridge notes a logger's level at its first record: the catalog's must pass DEBUG from the start.
LOGGER = logging.getLogger("orvantis.catalogs.tle_catalog")
LOGGER.setLevel(logging.DEBUG)

MINUTE = 1.0 / 1440.0
DRAG_FREE = ForceProperties(0.0, 1.0, 0.0, 1.0, 1.0, 0.0, 0.0)
UUID4 = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
# A Kozai mean motion of 15 rev/day at e = 0.01, i = 51.6°: a period of 96 minutes.
FIFTEEN_PER_DAY = 6945.0


def element_set(name, days, a=7000.0, e=0.01, kind=KeplerianType.MeanKozaiGP, norad_id=90000):
    """A drag-free set whose id is its name."""
    state = KeplerianState(epoch(days), KeplerianElements(a, e, 51.6, 10.0, 20.0, 30.0), ReferenceFrame.TEME, kind)
    return TLE.from_elements(state, norad_id, name, None, None, DRAG_FREE)


def same_orbit(tle, name, days, norad_id=None):
    """A set of the orbit of `tle` at another epoch: its SGP4 mean elements there."""
    return TLE.from_elements(tle.get_keplerian_state_at_epoch(epoch(days)),
                             tle.norad_id if norad_id is None else norad_id, name, None, None, DRAG_FREE)


def catalog_of(*sets):
    catalog = TLECatalog()
    for tle in sets:
        catalog.add(tle)
    return catalog


def iso(days):
    return epoch(days).to_iso()


@pytest.fixture
def records(log_records):
    """Attaches a handler of the catalog's records; `on_record(message)` runs on the fitting thread."""
    return lambda on_record=None: log_records(LOGGER, on_record)


def refitted_history(truth, days):
    """Sets of the truth's object fitted at each day count to a day of its simulated angles before it."""
    sets = []
    for day in days:
        obs = [truth.get_observation_at_epoch(epoch(day - k * 10.0 * MINUTE)) for k in range(144)]
        bls = BatchLeastSquares(obs, Satellite.from_tle(truth))
        bls.solve()
        assert bls.converged
        sets.append(bls.current_estimate.to_tle())
    return sets


def test_five_sets_of_one_object_give_one_set_within_a_kilometre_of_each(tmp_path, records):
    truth = TLE.from_lines("ISS (ZARYA)", ISS_1, ISS_2)
    history = refitted_history(truth, [truth.epoch.days_since_1950 + k for k in range(5)])
    path = tmp_path / "history.tle"
    path.write_text("".join("%s\n%s\n%s\n" % (tle.name, *tle.lines) for tle in history))
    catalog = TLECatalog.from_tle_file(str(path))
    sets = sorted((catalog[key] for key in catalog.keys()), key=lambda tle: tle.epoch.days_since_1950)
    log = records()
    fitted = catalog.fit_best_tle()

    assert fitted.type == KeplerianType.MeanBrouwerXP
    assert (fitted.name, fitted.norad_id) == ("ISS (ZARYA)", 25544)
    assert (fitted.classification, fitted.designator) == (Classification.Unclassified, "")
    assert UUID4.match(fitted.id) and fitted.id not in catalog.keys()
    assert fitted.epoch == sets[-1].epoch
    # Ten observations a set, at its epoch and every ten minutes back to 90 minutes before it.
    assert log.records == [("DEBUG", "Generated 50 observations between %s and %s using 5 TLEs" % (
        iso(sets[0].epoch.days_since_1950 - 90.0 * MINUTE), sets[-1].epoch.to_iso()))]
    for tle in sets:
        (expected,) = reference_positions(tle, [tle.epoch.days_since_1950])
        assert np.linalg.norm(xyz(fitted.get_state_at_epoch(tle.epoch).position) - expected) < 1.0


THIRTY = START - 30.0 * MINUTE
WINDOWS = [
    # (older epochs beside one set at START of 15 rev/day, observations, the oldest observation)
    ([], 10, START - 90.0 * MINUTE),
    ([THIRTY], 14, THIRTY - 90.0 * MINUTE),
    ([THIRTY + 0.5e-10], 14, THIRTY - 90.0 * MINUTE),
    ([THIRTY + 2e-10], 13, THIRTY - 90.0 * MINUTE),
    ([START - 1.0], 20, START - 1.0 - 90.0 * MINUTE),
]


@pytest.mark.parametrize("older,count,oldest", WINDOWS, ids=["one", "30 min", "within 1e-10", "beyond 1e-10",
                                                             "a day"])
def test_each_set_is_observed_over_the_period_before_its_epoch(records, older, count, oldest):
    sets = [element_set("newer", START, FIFTEEN_PER_DAY)]
    sets += [same_orbit(sets[0], "older %d" % k, day) for k, day in enumerate(older)]
    assert sets[0].mean_motion == pytest.approx(15.0, abs=0.01)
    log = records()
    catalog_of(*sets).fit_best_tle()
    assert log.records[0] == ("DEBUG", "Generated %d observations between %s and %s using %d TLEs" % (
        count, iso(oldest), iso(START), len(sets)))


# (a, e, coefficients given, unknowns, b_term and agom of the fitted set, None where estimated)
FORCES = [
    (7000.0, 0.01, {}, 7, None, 0.0),  # perigee and apogee below 7500 km
    (8000.0, 0.1, {}, 8, None, None),  # perigee 7200, apogee 8800
    (8000.0, 0.01, {}, 7, 0.0, None),  # both above
    (7500.0, 0.0, {}, 6, 0.0, 0.0),  # on the boundary
    (8000.0, 0.1, {"srp_coefficient": 1.2}, 7, None, 1.2),
    (8000.0, 0.1, {"drag_coefficient": 0.5}, 7, 0.5, None),
    (8000.0, 0.1, {"srp_coefficient": 1.2, "drag_coefficient": 0.5}, 6, 0.5, 1.2),
    (7000.0, 0.01, {"srp_coefficient": 1, "drag_coefficient": 0}, 6, 0.0, 1.0),
]


@pytest.mark.parametrize("a,e,given,unknowns,b_term,agom", FORCES)
def test_drag_below_and_srp_above_7500_km_unless_given(monkeypatch, capfd, a, e, given, unknowns, b_term, agom):
    catalog = catalog_of(element_set("x", START, a, e))
    monkeypatch.setenv("ORVANTIS_BLS_TRACE", "")
    capfd.readouterr()
    fitted = catalog.fit_best_tle(**given)
    columns = set(re.findall(r"^\[tid=\S+\] BLS jacobian start col=(\d+) ", capfd.readouterr().err, re.M))
    assert len(columns) == unknowns
    # The a priori has no drag or SRP; an estimated coefficient starts from 0.01 or 0.03 on unit area and mass.
    for value, fixed, seed in ((fitted.b_term, b_term, 0.01), (fitted.agom, agom, 0.03)):
        if fixed is None:
            assert value != seed
        else:
            assert value == fixed


def test_the_fitted_set_takes_the_newest_sets_name_and_number():
    newest = element_set("new", START, norad_id=2)
    older = same_orbit(newest, "old", START - 1.0, norad_id=1)
    for sets in ((older, newest), (newest, older)):
        fitted = catalog_of(*sets).fit_best_tle()
        assert (fitted.name, fitted.norad_id) == ("new", 2)
        assert fitted.epoch == newest.epoch


def test_a_fit_that_does_not_converge_gives_its_last_set_and_a_warning(records):
    # Two sets of orbits 400 km apart: no element set fits both, and the estimate swings between them.
    catalog = catalog_of(element_set("low", START), element_set("high", START - 0.5, a=7400.0))
    log = records()
    fitted = catalog.fit_best_tle()
    assert fitted.type == KeplerianType.MeanBrouwerXP
    assert log.records[-1] == ("WARNING", "BLS did not converge after 20 iterations")
    assert [level for level, _ in log.records] == ["DEBUG", "WARNING"]


def test_a_converged_fit_writes_no_warning(records):
    log = records()
    catalog_of(element_set("x", START)).fit_best_tle()
    assert [level for level, _ in log.records] == ["DEBUG"]


FAILURES = [
    # (sets, arguments, the failure text or a pattern for a library's text, whether observations were simulated)
    ([], {}, "^TLE catalog is empty$", False),
    # SGP4 does not propagate osculating elements: no observation to report, and the solver refuses.
    ([element_set("osc", START, kind=KeplerianType.Osculating)], {}, "^No observations to fit$", False),
    ([element_set("x", START)], {"drag_coefficient": math.nan}, "^Sgp4InitSat: .* not a finite number", True),
    ([element_set("x", START)], {"srp_coefficient": math.inf}, "^Sgp4InitSat: .* not a finite number", True),
]


@pytest.mark.parametrize("sets,given,text,simulated", FAILURES, ids=["empty", "no observation", "drag", "srp"])
def test_a_fit_that_cannot_run_raises_runtime_error(records, sets, given, text, simulated):
    catalog = catalog_of(*sets)
    log = records()
    with pytest.raises(RuntimeError) as raised:
        catalog.fit_best_tle(**given)
    assert type(raised.value) is RuntimeError
    assert re.match(text, str(raised.value))
    assert [level for level, _ in log.records] == (["DEBUG"] if simulated else [])


def test_an_epoch_ten_minutes_cannot_step_from_is_refused_without_hanging(run_python):
    # In a child interpreter, so that a regression fails on its timeout rather than hanging the suite.
    process = run_python("""
        from orvantis.catalogs import TLECatalog
        from test_tle_catalog_fit import catalog_of, element_set
        try:
            catalog_of(element_set("far", 1e300)).fit_best_tle()
        except RuntimeError as error:
            print(error)
    """)
    assert process.stdout == "TLE epoch is too far from 1950 to step by 10 minutes in TLE far\n"


def test_positional_and_keyword_arguments_are_one_call():
    catalog = catalog_of(element_set("x", START, 8000.0, 0.1))

    def fields(tle):
        return tle.lines, tle.b_term, tle.agom, tle.semi_major_axis

    assert fields(catalog.fit_best_tle(1.2)) == fields(catalog.fit_best_tle(srp_coefficient=1.2))
    assert fields(catalog.fit_best_tle(None, 0.5)) == fields(catalog.fit_best_tle(drag_coefficient=0.5))
    assert fields(catalog.fit_best_tle(None, None)) == fields(catalog.fit_best_tle())
    for call, name in [(lambda: catalog.fit_best_tle("1.2"), "srp_coefficient"),
                       (lambda: catalog.fit_best_tle(drag_coefficient="0.5"), "drag_coefficient")]:
        with pytest.raises(TypeError, match="^argument '%s'" % name):
            call()
    with pytest.raises(TypeError):
        catalog.fit_best_tle(1.2, 0.5, 1.0)
    with pytest.raises(TypeError):
        catalog.fit_best_tle(mass=1.0)


def test_signature_and_documentation():
    assert TLECatalog.fit_best_tle.__text_signature__ == "($self, srp_coefficient=None, drag_coefficient=None)"
    assert TLECatalog.fit_best_tle.__doc__ == (
        "Fit the best TLE from all TLEs in this catalog using batch least squares\n\n"
        "Uses the first TLE as the a priori estimate and fits to all TLE observations.\n"
        "Automatically enables drag and SRP estimation based on orbital altitude,\n"
        "unless explicit coefficients are provided.\n\n"
        "Arguments:\n"
        "    srp_coefficient: Optional SRP coefficient. If provided, SRP will not be estimated.\n"
        "    drag_coefficient: Optional drag coefficient. If provided, drag will not be estimated.\n\n"
        "Returns:\n"
        "    The best-fit TLE")


def long_fit_catalog():
    """A week of daily sets of one geostationary object, 144 observations each, named "history"."""
    geo = element_set("geo", START, a=42164.0, e=0.0002)
    catalog = TLECatalog()
    catalog.name = "history"
    for k in range(7):
        catalog.add(same_orbit(geo, "geo %d" % k, START - k))
    return catalog


# Writes that would leave the catalog as it was, and one that would not.
HARMLESS_WRITES = {"add": lambda c: c.add(c["geo 0"]), "remove": lambda c: c.remove("absent"),
                   "name": lambda c: setattr(c, "name", "history")}
WRITES = {**HARMLESS_WRITES, "clear": lambda c: c.clear()}


def test_the_catalog_is_only_read_while_it_is_fitted(records):
    """From the fitting thread (a log record) and from another thread while the interpreter lock is free."""
    catalog = long_fit_catalog()
    keys = tuple(sorted(catalog.keys()))
    refused, read = set(), []

    def touch(writes):
        read.append((catalog.count, tuple(sorted(catalog.keys())), catalog.get("geo 0").id, catalog["geo 1"].id))
        for name, write in writes.items():
            try:
                write(catalog)
            except RuntimeError as error:
                refused.add((name, str(error)))

    records(lambda _: touch(WRITES))
    catalog.fit_best_tle()
    assert refused == {(name, "Already borrowed") for name in WRITES}
    assert read == [(7, keys, "geo 0", "geo 1")]

    LOGGER.handlers.clear()
    for _ in range(20):
        refused.clear()
        worker = threading.Thread(target=catalog.fit_best_tle)
        worker.start()
        while worker.is_alive():
            touch(HARMLESS_WRITES)
        worker.join()
        if len(refused) == len(HARMLESS_WRITES):
            break
    assert refused == {(name, "Already borrowed") for name in HARMLESS_WRITES}
    assert set(read) == {(7, keys, "geo 0", "geo 1")}


def test_other_threads_run_while_a_catalog_is_fitted():
    catalog = long_fit_catalog()
    assert rounds_during(catalog.fit_best_tle) > 0


def test_a_fit_leaves_the_catalog_as_it_was():
    catalog = long_fit_catalog()
    before = {key: (catalog[key].lines, catalog[key].name) for key in catalog.keys()}
    catalog.fit_best_tle()
    assert {key: (catalog[key].lines, catalog[key].name) for key in catalog.keys()} == before
    assert catalog.name == "history"
