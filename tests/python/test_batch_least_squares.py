"""Batch least-squares orbit determination: fits to simulated observations, refusals and failures, the
diagnostics on standard error, and the BatchLeastSquares and Covariance classes.

Observations are simulated from the truth's positions (the sgp4 package's for MeanKozaiGP sets, the element
set's own SGP4 otherwise) and the sites' positions, the line of sight written out with numpy.
"""

import logging
import math
import os
import re
import threading

import numpy as np
import pytest
from orbits import START, epoch, reference_positions, xyz

from orvantis.bodies import Observatory, Satellite, Sensor
from orvantis.elements import TLE, CartesianVector, KeplerianElements, KeplerianState, TopocentricElements
from orvantis.enums import CovarianceType, KeplerianType, ReferenceFrame, TimeSystem
from orvantis.estimation import BatchLeastSquares, Covariance, Observation, ObservationResidual
from orvantis.propagation import ForceProperties

# The log bridge notes a logger's level at its first record: the solver's must pass DEBUG from the start.
LOGGER = logging.getLogger("orvantis.estimation.batch_least_squares")
LOGGER.setLevel(logging.DEBUG)

SECOND = 1.0 / 86400.0
SITES = [Observatory(42.62, -71.49, 0.13), Observatory(-30.24, -70.74, 2.7), Observatory(35.3, 139.1, 0.05)]
DRAG_FREE = ForceProperties(0.0, 1.0, 0.0, 1.0, 1.0, 0.0, 0.0)
HIGH_DRAG = ForceProperties(0.0, 1.0, 2.0, 1.0, 1.0, 0.0, 0.0)
ELEMENTS = dict(a=7000.0, e=0.01, i=51.6, raan=10.0, argp=20.0, m=30.0)
TYPES = [KeplerianType.MeanKozaiGP, KeplerianType.MeanBrouwerGP, KeplerianType.MeanBrouwerXP]


def element_set(kind=KeplerianType.MeanKozaiGP, forces=DRAG_FREE, **changes):
    """A set at START, read back from its own lines so that the sgp4 package propagates the same values."""
    e = {**ELEMENTS, **changes}
    state = KeplerianState(epoch(START), KeplerianElements(e["a"], e["e"], e["i"], e["raan"], e["argp"], e["m"]),
                           ReferenceFrame.TEME, kind)
    return TLE.from_lines(*TLE.from_elements(state, 90000, "TRUTH", None, None, forces).lines)


def positions(tle, days):
    if tle.type == KeplerianType.MeanKozaiGP:
        return reference_positions(tle, days)
    return np.array([xyz(tle.get_state_at_epoch(epoch(d)).position) for d in days])


def angles_from(observer, position):
    """Right ascension in [0, 360) and declination (degrees) and range (km) of `position` seen from `observer`."""
    los = position - xyz(observer)
    rho = float(np.linalg.norm(los))
    return math.degrees(math.atan2(los[1], los[0])) % 360.0, math.degrees(math.asin(los[2] / rho)), rho


def simulate(tle, sensor, days, rng=None, with_range=False, min_elevation=10.0):
    """Observations of the set from the three sites whenever it stands above `min_elevation` (from the
    geocentric vertical); with `rng`, each value carries Gaussian noise of the sensor's standard deviation."""
    obs = []
    for day, position in zip(days, positions(tle, days)):
        for site in SITES:
            observer = site.get_state_at_epoch(epoch(day)).position
            ra, dec, rho = angles_from(observer, position)
            up = xyz(observer) / np.linalg.norm(xyz(observer))
            if (position - xyz(observer)) @ up < rho * math.sin(math.radians(min_elevation)):
                continue
            if rng is not None:
                ra += rng.normal(0.0, sensor.angular_noise)
                dec += rng.normal(0.0, sensor.angular_noise)
            elements = TopocentricElements(ra, dec)
            if with_range:
                elements.range = rho + (rng.normal(0.0, sensor.range_noise) if rng is not None else 0.0)
            obs.append(Observation(sensor, epoch(day), elements, observer))
    return obs


def span(days, step_seconds):
    """Day counts every `step_seconds` over the `days` up to START, START included."""
    return np.arange(START - days, START + 0.5 * SECOND, step_seconds * SECOND)


def worst_distance(a, b, days):
    """Largest distance (km) between two satellites or element sets over the day counts."""
    return max(float(np.linalg.norm(xyz(a.get_state_at_epoch(epoch(d)).position) -
                                    xyz(b.get_state_at_epoch(epoch(d)).position))) for d in days)


def eccentricity_vector(state):
    """The equinoctial a_f and a_g of a Keplerian state."""
    longitude = math.radians(state.argument_of_perigee + state.raan)
    return np.array([state.eccentricity * math.cos(longitude), state.eccentricity * math.sin(longitude)])


def perturbed(truth, **changes):
    """A drag-free satellite with the truth's elements changed by the given amounts."""
    k = dict(a=truth.semi_major_axis, e=truth.eccentricity, i=truth.inclination, raan=truth.raan,
             argp=truth.argument_of_perigee, m=truth.mean_anomaly)
    for name, delta in changes.items():
        k[name] += delta
    satellite = Satellite()
    satellite.force_properties = DRAG_FREE
    satellite.keplerian_state = KeplerianState(
        truth.epoch, KeplerianElements(k["a"], k["e"], k["i"], k["raan"], k["argp"], k["m"]), ReferenceFrame.TEME,
        truth.type)
    return satellite


def elements_of(satellite):
    s = satellite.keplerian_state
    return s.semi_major_axis, s.eccentricity, s.inclination, s.raan, s.argument_of_perigee, s.mean_anomaly


def placeholder_at(day):
    """An observation at the day count whose values do not matter."""
    return Observation(Sensor(0.01), epoch(day), TopocentricElements(10.0, 20.0), CartesianVector(7000.0, 0.0, 0.0))


@pytest.fixture
def records(log_records):
    """Attaches a handler of the solver's records; `on_record(message)` runs on the solving thread."""
    return lambda on_record=None: log_records(LOGGER, on_record)


@pytest.fixture(scope="module")
def truth():
    return element_set()


@pytest.fixture(scope="module")
def day_of_obs(truth):
    """A day of noiseless angles of the truth, every two minutes while visible."""
    return simulate(truth, Sensor(0.001), span(1.0, 120.0))


# ---- Fits ----

@pytest.mark.parametrize("kind", TYPES, ids=str)
def test_observations_of_the_a_priori_itself_are_a_fixed_point(kind):
    truth = element_set(kind)
    obs = simulate(truth, Sensor(0.001), span(1.0, 60.0))
    first = BatchLeastSquares(obs, Satellite.from_tle(truth))
    first.max_iterations = 1
    first.solve()
    assert first.weighted_rms <= 1e-6

    bls = BatchLeastSquares(obs, Satellite.from_tle(truth))
    bls.solve()
    assert bls.converged and bls.iteration_count == 2
    assert bls.current_estimate.keplerian_state.type == kind
    assert worst_distance(bls.current_estimate, truth, span(1.0, 3600.0)) < 1e-3


@pytest.mark.parametrize("with_range", [False, True], ids=["angles", "angles and range"])
def test_a_perturbed_a_priori_is_brought_back_to_the_truth(truth, with_range):
    sensor = Sensor(0.001)
    sensor.range_noise = 0.01
    obs = simulate(truth, sensor, span(2.0, 20.0), with_range=with_range)
    bls = BatchLeastSquares(obs, perturbed(truth, m=0.05, i=0.01, a=0.5))
    assert worst_distance(bls.current_estimate, truth, span(2.0, 1800.0)) > 50.0
    bls.solve()
    assert bls.converged
    assert worst_distance(bls.current_estimate, truth, span(2.0, 1800.0)) < 0.1


@pytest.mark.parametrize("with_range", [False, True], ids=["angles", "angles and range"])
def test_with_noise_of_the_sensors_sigma_the_weighted_rms_is_one(truth, with_range):
    sensor = Sensor(0.002)
    sensor.range_noise = 0.02
    obs = simulate(truth, sensor, span(2.0, 20.0), rng=np.random.default_rng(20240305), with_range=with_range)
    assert len(obs) * (3 if with_range else 2) >= 1000
    bls = BatchLeastSquares(obs, perturbed(truth, m=0.05, i=0.01, a=0.5))
    bls.solve()
    assert bls.converged
    assert 0.9 <= bls.weighted_rms <= 1.1
    assert worst_distance(bls.current_estimate, truth, span(2.0, 1800.0)) < 0.1


def test_a_huge_eccentricity_weight_pins_the_a_priori_eccentricity_vector(truth, day_of_obs):
    a_priori = perturbed(truth, e=0.002, m=0.05)
    prior_tle = a_priori.to_tle()

    def solved(weight):
        bls = BatchLeastSquares(day_of_obs, a_priori)
        bls.eccentricity_constraint_weight = weight
        bls.solve()
        return bls.current_estimate

    pinned = solved(1e20)  # far above the normal matrix's own diagonal, about 1e14 here
    at = pinned.keplerian_state.epoch
    target = eccentricity_vector(prior_tle.get_keplerian_state_at_epoch(at))
    assert np.abs(eccentricity_vector(pinned.keplerian_state) - target).max() < 1e-9
    free = solved(None)
    assert np.abs(eccentricity_vector(free.keplerian_state) - target).max() > 1e-3
    assert elements_of(solved(0.0)) == elements_of(free)
    assert elements_of(solved(-1.0)) == elements_of(free)


def test_rms_and_covariance_are_those_of_the_residuals(truth):
    obs = simulate(truth, Sensor(0.002), span(1.0, 60.0), rng=np.random.default_rng(7))
    bls = BatchLeastSquares(obs, perturbed(truth, m=0.01))
    bls.solve()
    residuals = bls.residuals
    assert [e for e, _ in residuals] == [o.epoch for o in obs]
    assert all(isinstance(r, ObservationResidual) for _, r in residuals)
    ranges = np.array([r.range for _, r in residuals])
    a = np.array([[r.radial, r.in_track, r.cross_track, r.radial_velocity, r.in_track_velocity,
                   r.cross_track_velocity] for _, r in residuals])
    assert bls.rms == pytest.approx(math.sqrt(np.mean(ranges ** 2)), rel=1e-12)

    covariance = bls.covariance
    assert covariance.covariance_type == CovarianceType.Relative
    matrix = np.array([[covariance.get_element(i, j) for j in range(6)] for i in range(6)])
    expected = a.T @ a / len(obs)
    assert np.allclose(matrix, expected, rtol=1e-12, atol=0.0)
    assert np.allclose(covariance.sigmas, np.sqrt(np.diag(expected)), rtol=1e-12, atol=0.0)
    assert np.array_equal(matrix, matrix.T)

    # A covariance taken out is a value of its own.
    bls.observations = obs[:10]
    assert covariance.get_element(0, 0) == matrix[0, 0]


# ---- Refusals and failures ----

def test_an_a_priori_or_output_type_that_cannot_be_fitted_is_refused(truth, day_of_obs):
    with pytest.raises(ValueError, match="^The a priori satellite has no Keplerian state$"):
        BatchLeastSquares([], Satellite())
    bls = BatchLeastSquares(day_of_obs, Satellite.from_tle(truth))
    bls.estimate_drag = False
    estimate_id = bls.current_estimate.id
    with pytest.raises(ValueError, match="^The a priori satellite has no Keplerian state$"):
        bls.a_priori = Satellite()
    with pytest.raises(ValueError, match="^Cannot fit osculating elements"):
        bls.output_type = KeplerianType.Osculating
    assert bls.output_type == KeplerianType.MeanKozaiGP
    assert bls.current_estimate.id == estimate_id
    bls.solve()
    assert bls.converged


def test_a_reset_refused_by_the_library_raises_and_changes_nothing(truth, day_of_obs):
    # No drag area and next to no mass: a zero B* for the general-perturbation types, an infinite AGOM for XP.
    a_priori = Satellite.from_tle(truth)
    a_priori.force_properties = ForceProperties(0.03, 1.0, 0.0, 0.0, 1e-310, 0.0, 0.0)
    bls = BatchLeastSquares(day_of_obs, a_priori)
    bls.estimate_drag = False
    estimate_id = bls.current_estimate.id
    with pytest.raises(RuntimeError, match="not a finite number"):
        bls.output_type = KeplerianType.MeanBrouwerXP
    assert bls.output_type == KeplerianType.MeanKozaiGP
    assert bls.current_estimate.id == estimate_id
    bls.solve()
    assert bls.converged and bls.current_estimate.keplerian_state.type == KeplerianType.MeanKozaiGP


def test_a_prediction_on_the_right_ascension_cut_keeps_the_fit(truth, day_of_obs):
    """Seen from this point the truth lies just below 360 degrees of right ascension, so once the estimate
    comes close, some perturbed predictions fall across the cut. Unwrapped, their Jacobian entries would be
    about 360/step, and that one row would hold the estimate metres away from the data."""
    day = START - 0.3
    position = positions(truth, [day])[0]
    alpha = math.radians(-1e-9)
    observer = CartesianVector(*(position - 1000.0 * np.array([math.cos(alpha), math.sin(alpha), 0.0])))
    ra, dec, _ = angles_from(observer, position)
    assert ra > 360.0 - 1e-8
    obs = day_of_obs + [Observation(Sensor(0.001), epoch(day), TopocentricElements(ra, dec), observer)]
    bls = BatchLeastSquares(obs, perturbed(truth, m=0.05, i=0.01, a=0.5))
    bls.solve()
    assert bls.converged and bls.weighted_rms < 1e-6
    assert worst_distance(bls.current_estimate, truth, span(1.0, 3600.0)) < 1e-3


def test_right_ascensions_beyond_one_turn_give_the_same_fit(truth, day_of_obs):
    reference = BatchLeastSquares(day_of_obs, perturbed(truth, m=0.05))
    reference.solve()
    obs = simulate(truth, Sensor(0.001), span(1.0, 120.0))
    for k, o in enumerate(obs):
        o.right_ascension += 360.0 * (2 if k % 2 else -1)
    bls = BatchLeastSquares(obs, perturbed(truth, m=0.05))
    bls.solve()
    assert bls.converged
    assert worst_distance(bls.current_estimate, reference.current_estimate, span(1.0, 3600.0)) < 1e-6


def test_a_solve_without_enough_data_is_refused_before_it_starts(truth, day_of_obs):
    empty = BatchLeastSquares([], Satellite.from_tle(truth))
    with pytest.raises(RuntimeError, match="^No observations to fit$"):
        empty.solve()
    assert empty.current_estimate.keplerian_state.epoch == truth.epoch  # not re-epoched

    few = BatchLeastSquares(day_of_obs[:3], Satellite.from_tle(truth))
    few.estimate_drag = True
    with pytest.raises(RuntimeError, match=r"^Not enough measurements to fit 7 parameters: 6$"):
        few.solve()
    few.eccentricity_constraint_weight = 1.0  # two more equations
    few.max_iterations = 1
    few.solve()
    assert few.iteration_count == 1


def test_a_rank_deficient_or_infinitely_weighted_system_gives_no_correction(truth, day_of_obs):
    # Two sightings, each three times: six measurements for six unknowns, but only four independent ones.
    # Rounding leaves small positive pivots, which would give a correction of hundreds of kilometres.
    repeated = BatchLeastSquares(day_of_obs[:2] * 3, perturbed(truth, m=0.05))
    with pytest.raises(RuntimeError, match="^Unable to compute delta_x$"):
        repeated.solve()
    assert repeated.iteration_count == 1 and repeated.weighted_rms is not None

    exact = simulate(truth, Sensor(0.0), span(0.3, 120.0))
    with pytest.raises(RuntimeError, match="^Unable to compute delta_x$"):
        BatchLeastSquares(exact, Satellite.from_tle(truth)).solve()


def test_without_a_reachable_observation_there_is_no_rms_or_covariance(truth):
    empty = BatchLeastSquares([], Satellite.from_tle(truth))
    assert math.isnan(empty.rms)
    assert empty.residuals == [] and empty.covariance is None

    decaying = element_set(forces=HIGH_DRAG, a=6778.0, e=0.001)
    obs = simulate(decaying, Sensor(0.01), span(0.2, 300.0)) + [placeholder_at(START - 5.0)]
    bls = BatchLeastSquares(obs, Satellite.from_tle(decaying))
    assert bls.rms is None and bls.covariance is None and bls.residuals == []
    bls.observations = obs[:-1]
    assert bls.rms >= 0.0 and len(bls.residuals) == len(obs) - 1


TRACE = re.compile(r"^\[tid=ThreadId\((\d+)\)\] BLS (predicted|jacobian) (start|end|err) (.*)$")
TIMING = re.compile(r"^BLS timing: (\w+) \d+\.\d{3}(s|ms|µs|ns)$")


def diagnostics(text):
    """(kind, event, rest) of each trace line and the phase of each timing line; nothing else may appear."""
    traces, timings = [], []
    for line in text.splitlines():
        if m := TRACE.match(line):
            traces.append(m.group(2, 3, 4))
        elif m := TIMING.match(line):
            timings.append(m.group(1))
        else:
            raise AssertionError(f"unexpected line on standard error: {line!r}")
    return traces, timings


PHASES = ["predicted_measurements", "jacobians", "normal_equations", "solve", "iteration_total"]


def test_trace_and_timing_lines_on_standard_error(truth, day_of_obs, monkeypatch, capfd):
    obs = day_of_obs[:20]
    bls = BatchLeastSquares(obs, Satellite.from_tle(truth))
    bls.estimate_drag = True
    monkeypatch.setenv("ORVANTIS_BLS_TRACE", "")
    monkeypatch.setenv("ORVANTIS_BLS_TIMING", "")
    capfd.readouterr()
    bls.solve()
    traces, timings = diagnostics(capfd.readouterr().err)
    k = bls.iteration_count
    assert timings == PHASES * k

    estimate_ids = set()
    predicted = [rest for kind, _, rest in traces if kind == "predicted"]
    assert len(predicted) == 2 * len(obs) * k
    for event in ("start", "end"):
        lines = [rest for kind, e, rest in traces if kind == "predicted" and e == event]
        for i, o in enumerate(obs):
            ok = " ok=true" if event == "end" else ""
            pattern = rf"idx={i} ob_id={o.id} sat_id=(\S+){ok}"
            matched = [re.fullmatch(pattern, rest) for rest in lines]
            assert sum(m is not None for m in matched) == k
            estimate_ids |= {m.group(1) for m in matched if m}
    assert bls.current_estimate.id in estimate_ids

    columns = [rest for kind, e, rest in traces if kind == "jacobian" and e == "start"]
    steps = ["0.000001"] * 4 + ["0.00000001", "0.000001", "0.0001"]
    for c, step in enumerate(steps):
        assert sum(re.fullmatch(rf"col={c} sat_id=\S+ epsilon={step}", rest) is not None for rest in columns) == k
    assert sum(kind == "jacobian" and e == "end" for kind, e, _ in traces) == 7 * k


def test_switches_are_read_anew_while_a_solve_runs(truth, day_of_obs, monkeypatch, capfd, records):
    """Removing both switches once the first iteration's record arrives: the trace stops from the second
    iteration on, timing after the first iteration's five lines (its switch was read at its start)."""
    monkeypatch.setenv("ORVANTIS_BLS_TRACE", "")
    monkeypatch.setenv("ORVANTIS_BLS_TIMING", "1")

    def switch_off(message):
        if message.startswith("BLS iteration 1 "):
            del os.environ["ORVANTIS_BLS_TRACE"]
            del os.environ["ORVANTIS_BLS_TIMING"]

    log = records(switch_off)
    obs = day_of_obs[:20]
    bls = BatchLeastSquares(obs, perturbed(truth, m=0.01))
    capfd.readouterr()
    bls.solve()
    assert bls.iteration_count >= 3
    assert log.messages[0].startswith("BLS iteration 1 has ")
    traces, timings = diagnostics(capfd.readouterr().err)
    assert timings == PHASES
    assert sum(kind == "predicted" for kind, _, _ in traces) == 2 * len(obs)
    assert sum(kind == "jacobian" for kind, _, _ in traces) == 2 * 6


def test_timing_lines_come_in_whole_iterations_while_another_thread_writes_the_environment(
        truth, day_of_obs, monkeypatch, capfd):
    monkeypatch.delenv("ORVANTIS_BLS_TIMING", raising=False)
    stop = threading.Event()

    def toggle():
        while not stop.is_set():
            os.environ["ORVANTIS_BLS_TIMING"] = ""
            del os.environ["ORVANTIS_BLS_TIMING"]

    writer = threading.Thread(target=toggle)
    writer.start()
    try:
        for _ in range(5):
            bls = BatchLeastSquares(day_of_obs, perturbed(truth, m=0.02))
            bls.solve()
    finally:
        stop.set()
        writer.join()
        os.environ.pop("ORVANTIS_BLS_TIMING", None)
    _, timings = diagnostics(capfd.readouterr().err)
    assert len(timings) % 5 == 0 and timings == PHASES * (len(timings) // 5)


def test_every_prediction_runs_and_the_first_failure_is_raised(monkeypatch, capfd):
    decaying = element_set(forces=HIGH_DRAG, a=6778.0, e=0.001)
    obs = [placeholder_at(START - k * 600.0 * SECOND) for k in range(10)]
    obs[3] = placeholder_at(START - 5.0)
    obs[7] = placeholder_at(START - 5.0 - 60.0 * SECOND)
    bls = BatchLeastSquares(obs, Satellite.from_tle(decaying))
    monkeypatch.setenv("ORVANTIS_BLS_TRACE", "")
    monkeypatch.setenv("ORVANTIS_BLS_TIMING", "")
    capfd.readouterr()
    with pytest.raises(RuntimeError) as error:
        bls.solve()
    assert re.match(rf"^Error propagating satellite \S+ to {re.escape(obs[3].epoch.to_iso())}: .+", str(error.value))
    traces, timings = diagnostics(capfd.readouterr().err)
    assert timings == []
    ends = {int(re.match(r"idx=(\d+) ", rest).group(1)): rest.endswith("ok=true")
            for kind, e, rest in traces if kind == "predicted" and e == "end"}
    assert ends == {i: i not in (3, 7) for i in range(10)}
    assert not any(kind == "jacobian" for kind, _, _ in traces)
    assert bls.iteration_count == 1


def test_a_log_handler_may_solve_while_a_prediction_fails(run_python):
    """A failed prediction writes its record while the library lock of the solver's phases is held; the handlers
    run once it is free, so a solve started by one finds the lock free."""
    process = run_python("""
        import logging, math
        from orvantis.bodies import Sensor
        from orvantis.estimation import BatchLeastSquares
        from test_batch_least_squares import element_set, perturbed, placeholder_at, simulate, span

        truth = element_set()
        obs = simulate(truth, Sensor(0.001), span(1.0, 600.0))

        class SolveAgain(logging.Handler):
            def emit(self, record):
                if self.level == logging.NOTSET:
                    self.setLevel(logging.CRITICAL)
                    inner = BatchLeastSquares(obs, perturbed(truth, m=0.05))
                    inner.solve()
                    print("inner converged", inner.converged)

        logger = logging.getLogger("orvantis.elements.tle")
        logger.setLevel(logging.DEBUG)
        logger.addHandler(SolveAgain())
        try:
            BatchLeastSquares(obs + [placeholder_at(math.nan)], perturbed(truth, m=0.05)).solve()
        except RuntimeError as error:
            print("outer", error)
    """)
    lines = process.stdout.splitlines()
    assert lines[0] == "inner converged True"
    assert lines[1].startswith("outer Error propagating satellite ")
    assert len(lines) == 2


# ---- The classes ----

def test_a_new_solver_holds_copies_and_its_defaults(truth, day_of_obs):
    a_priori = Satellite.from_tle(truth)
    a_priori.name = "PRIOR"
    bls = BatchLeastSquares(obs=day_of_obs[:5], a_priori=a_priori)
    assert bls.current_estimate.id == a_priori.id  # no reset has run
    assert bls.output_type == KeplerianType.MeanKozaiGP
    assert (bls.max_iterations, bls.iteration_count, bls.converged) == (20, 0, False)
    assert bls.estimate_drag is False and bls.estimate_srp is False
    assert bls.weighted_rms is None and bls.eccentricity_constraint_weight is None
    assert [o.id for o in bls.observations] == [o.id for o in day_of_obs[:5]]

    # What goes in and comes out is copied.
    a_priori.name = "changed"
    bls.observations[0].right_ascension = 1.0
    assert bls.current_estimate.name == "PRIOR"
    assert bls.observations[0].right_ascension == day_of_obs[0].right_ascension
    bls.current_estimate.name = "changed"
    assert bls.current_estimate.name == "PRIOR"


def test_resetting_setters_reseed_the_estimate_and_clear_the_run(truth, day_of_obs):
    bls = BatchLeastSquares(day_of_obs, Satellite.from_tle(truth))
    bls.solve()
    assert bls.converged and bls.weighted_rms is not None

    def reseeded(assign):
        before = bls.current_estimate.id
        assign()
        assert bls.current_estimate.id != before
        assert (bls.iteration_count, bls.converged, bls.weighted_rms) == (0, False, None)

    reseeded(lambda: setattr(bls, "estimate_drag", False))  # the same value still resets
    reseeded(lambda: setattr(bls, "output_type", KeplerianType.MeanKozaiGP))
    reseeded(lambda: setattr(bls, "observations", day_of_obs[:50]))
    reseeded(lambda: setattr(bls, "a_priori", perturbed(truth, m=0.01)))
    reseeded(lambda: setattr(bls, "estimate_srp", True))
    assert len(bls.observations) == 50

    # Kept: the run state survives the two plain setters.
    bls.solve()
    count = bls.iteration_count
    bls.max_iterations = 3
    bls.eccentricity_constraint_weight = -1.0
    assert (bls.max_iterations, bls.eccentricity_constraint_weight, bls.iteration_count) == (3, -1.0, count)
    bls.eccentricity_constraint_weight = None
    assert bls.eccentricity_constraint_weight is None


@pytest.mark.parametrize("kind,kept", [(KeplerianType.MeanKozaiGP, False), (KeplerianType.MeanBrouwerGP, False),
                                       (KeplerianType.MeanBrouwerXP, True)], ids=str)
def test_srp_is_estimated_only_for_xp_sets_yet_always_seeded(truth, kind, kept):
    bls = BatchLeastSquares([], Satellite.from_tle(truth))
    bls.output_type = kind
    bls.estimate_srp = True
    assert bls.estimate_srp is kept
    forces = bls.current_estimate.force_properties
    assert (forces.srp_coefficient, forces.srp_area, forces.mass) == (0.03, 1.0, 1.0)
    assert bls.current_estimate.keplerian_state.type == kind


def test_setters_convert_their_value_first(truth):
    bls = BatchLeastSquares([], Satellite.from_tle(truth))
    cases = [("max_iterations", "3", TypeError, "max_iterations"), ("max_iterations", -1, OverflowError, None),
             ("max_iterations", 2 ** 64, OverflowError, None), ("estimate_drag", 1, TypeError, "use_drag"),
             ("estimate_srp", None, TypeError, "use_srp"), ("output_type", 4, TypeError, "output_keplerian_type"),
             ("eccentricity_constraint_weight", "1", TypeError, "weight"), ("observations", "obs", TypeError, "obs"),
             ("observations", [truth], TypeError, "obs"), ("a_priori", truth, TypeError, "a_priori")]
    for name, value, error, argument in cases:
        with pytest.raises(error) as raised:
            setattr(bls, name, value)
        if argument:
            assert str(raised.value).startswith(f"argument '{argument}': "), name
    bls.max_iterations = 2 ** 64 - 1
    assert bls.max_iterations == 2 ** 64 - 1
    for name in ("max_iterations", "observations", "a_priori", "output_type", "eccentricity_constraint_weight"):
        with pytest.raises(AttributeError, match="^can't delete attribute$"):
            delattr(bls, name)
    with pytest.raises(AttributeError):
        bls.a_priori
    with pytest.raises(TypeError, match="^argument 'obs': "):
        BatchLeastSquares("text", Satellite.from_tle(truth))
    with pytest.raises(TypeError, match="^argument 'a_priori': "):
        BatchLeastSquares([], truth)


def test_zero_or_one_iteration(truth, day_of_obs):
    bls = BatchLeastSquares(day_of_obs, perturbed(truth, m=0.05))
    bls.max_iterations = 0
    bls.solve()
    latest = day_of_obs[-1].epoch
    assert bls.current_estimate.keplerian_state.epoch == latest
    assert (bls.iteration_count, bls.converged, bls.weighted_rms) == (0, False, None)
    bls.max_iterations = 1
    bls.solve()
    assert (bls.iteration_count, bls.converged) == (1, False)
    assert bls.weighted_rms > 1.0


def test_the_reference_epoch_is_the_latest_in_list_order_with_its_time_system(truth, day_of_obs):
    last = day_of_obs[-1].epoch
    tied = Observation(Sensor(0.001), epoch(last.days_since_1950 - 5e-11, TimeSystem.TAI),
                       TopocentricElements(day_of_obs[-1].right_ascension, day_of_obs[-1].declination),
                       CartesianVector(7000.0, 0.0, 0.0))
    bls = BatchLeastSquares(day_of_obs + [tied], Satellite.from_tle(truth))
    bls.max_iterations = 0
    bls.solve()
    reference = bls.current_estimate.keplerian_state.epoch
    assert reference.time_system == TimeSystem.TAI
    assert reference.days_since_1950 == last.days_since_1950 - 5e-11


def test_covariance_elements_and_sigmas(truth, day_of_obs):
    with pytest.raises(TypeError, match=r"^cannot create 'builtins\.Covariance' instances$"):
        Covariance()
    assert "second moment" in Covariance.__doc__ and "(J^T W J)^-1" in Covariance.__doc__
    bls = BatchLeastSquares(day_of_obs[:30], perturbed(truth, m=0.01))
    covariance = bls.covariance
    before = covariance.get_element(1, 0)
    covariance.set_element(0, 1, 2.0)
    assert covariance.get_element(0, 1) == 2.0 and covariance.get_element(1, 0) == before
    covariance.set_element(j=2, i=2, value=-1.0)
    sigmas = covariance.sigmas
    assert len(sigmas) == 6 and math.isnan(sigmas[2]) and sigmas[0] > 0.0
    for i, j in ((6, 0), (0, 6)):
        with pytest.raises(IndexError, match=r"^Matrix index out of bounds\.$"):
            covariance.get_element(i, j)
        with pytest.raises(IndexError, match=r"^Matrix index out of bounds\.$"):
            covariance.set_element(i, j, 1.0)
    with pytest.raises(OverflowError):
        covariance.get_element(-1, 0)
    with pytest.raises(TypeError, match="^argument 'i': "):
        covariance.get_element("0", 7)  # `i` is converted before `j` is compared


def test_the_solver_stays_borrowed_while_it_solves(truth, day_of_obs, records):
    """From the solving thread (a log record) and from another thread while the interpreter lock is free."""
    bls = BatchLeastSquares(day_of_obs, perturbed(truth, m=0.05))
    seen = set()

    def touch(_=None):
        for action in (lambda: bls.weighted_rms, lambda: setattr(bls, "max_iterations", 5)):
            try:
                action()
            except RuntimeError as error:
                seen.add(str(error))

    records(touch)
    bls.solve()
    assert seen == {"Already borrowed", "Already mutably borrowed"}
    assert bls.max_iterations == 20

    LOGGER.handlers.clear()
    seen.clear()
    for _ in range(20):
        bls = BatchLeastSquares(day_of_obs, perturbed(truth, m=0.05))
        worker = threading.Thread(target=bls.solve)
        worker.start()
        while worker.is_alive():
            touch()
        worker.join()
        if seen == {"Already borrowed", "Already mutably borrowed"}:
            break
    assert seen == {"Already borrowed", "Already mutably borrowed"}
    assert bls.converged
