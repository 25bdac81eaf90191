import re
import textwrap
import threading

import numpy as np
import pytest

import orvantis
from orbits import ISS_2, START, epoch, iss, leo, reference_positions, xyz
from orvantis.bodies import Satellite
from orvantis.elements import Ephemeris, KeplerianElements, KeplerianState
from orvantis.enums import Classification, KeplerianType, TimeSystem
from orvantis.propagation import ForceProperties, InertialPropagator
from orvantis.time import TimeSpan

T0, T1 = epoch(START), epoch(START + 1.0)
TEN_MINUTES = TimeSpan.from_minutes(10.0)


def forces(f):
    return (f.srp_coefficient, f.srp_area, f.drag_coefficient, f.drag_area, f.mass, f.mean_motion_dot,
            f.mean_motion_dot_dot)


def test_defaults():
    s = Satellite()
    assert re.fullmatch(r"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}", s.id)
    assert s.id != Satellite().id
    assert (s.name, s.norad_id, s.keplerian_state, s.apoapsis, s.periapsis, s.geodetic_position) == (
        None, 99999, None, None, None, None)
    assert forces(s.force_properties) == (0.03, 1.0, 0.01, 1.0, 1.0, 0.0, 0.0)
    assert s.to_tle() is None
    assert s.get_state_at_epoch(T0) is None
    assert s.get_ephemeris(T0, T1, TEN_MINUTES) is None
    assert s.get_plot_data(T0, T1, TEN_MINUTES) is None
    with pytest.raises(ValueError, match="^Inertial propagator is not set$"):
        s.step_to_epoch(T1)
    for args, kwargs in (((1,), {}), ((), {"x": 1})):
        with pytest.raises(TypeError):
            Satellite(*args, **kwargs)


def test_from_tle_and_to_tle_round_trip():
    tle = iss()
    s = Satellite.from_tle(tle)
    assert (s.id, s.name, s.norad_id) == (tle.id, tle.name, tle.norad_id)
    assert s.keplerian_state.semi_major_axis == tle.semi_major_axis
    assert s.force_properties.drag_coefficient == pytest.approx(tle.b_star * 12.741621)
    a, b = s.get_state_at_epoch(T0), tle.get_state_at_epoch(T0)
    assert xyz(a.position).tolist() == xyz(b.position).tolist()

    s.norad_id = 12345
    s.name = "STATION"
    back = s.to_tle()
    assert back is not s.to_tle()
    assert (back.id, back.norad_id, back.name) == (s.id, 12345, "STATION")
    assert back.classification == Classification.Unclassified and back.designator == ""
    line_1, line_2 = back.lines
    assert line_2[7:63] == ISS_2[7:63]  # the same elements, written back
    assert line_1[18:32] == tle.lines[0][18:32]  # the same epoch
    for days in (START, START + 0.7):
        assert np.linalg.norm(xyz(back.get_state_at_epoch(epoch(days)).position)
                              - xyz(tle.get_state_at_epoch(epoch(days)).position)) < 1e-3
    with pytest.raises(OverflowError):
        s.norad_id = 2**31
    assert s.norad_id == 12345


def test_attribute_setters():
    s = Satellite.from_tle(iss())
    s.name = None
    assert s.name is None
    with pytest.raises(TypeError, match="^argument 'satellite_id': "):
        s.id = None
    with pytest.raises(TypeError, match="^argument 'keplerian_state': "):
        s.keplerian_state = None
    with pytest.raises(TypeError, match="^argument 'force_properties': "):
        s.force_properties = None
    for name in ("id", "name", "norad_id", "keplerian_state", "force_properties"):
        with pytest.raises(AttributeError, match="can't delete attribute"):
            delattr(s, name)
    with pytest.raises(AttributeError):
        s.apoapsis = 1.0

    osculating = s.keplerian_state
    osculating.type = KeplerianType.Osculating
    with pytest.raises(ValueError, match="^Cannot set osculating elements directly; use TLE instead$"):
        s.keplerian_state = osculating
    assert s.keplerian_state.type == KeplerianType.MeanKozaiGP

    f = s.force_properties
    f.mass = 50.0
    assert s.force_properties.mass == 1.0  # a copy until assigned back
    s.force_properties = f
    assert s.force_properties.mass == 50.0
    e = s.keplerian_state
    assert s.apoapsis == (1.0 + e.eccentricity) * e.semi_major_axis
    assert s.periapsis == (1.0 - e.eccentricity) * e.semi_major_axis


def changed(state, **values):
    """A copy of a Keplerian state with some elements replaced."""
    names = ("semi_major_axis", "eccentricity", "inclination", "raan", "argument_of_perigee", "mean_anomaly")
    elements = [values.get(name, getattr(state, name)) for name in names]
    return KeplerianState(state.epoch, KeplerianElements(*elements), state.frame, state.type)


def test_refused_elements_change_nothing():
    s = Satellite.from_tle(iss())
    with pytest.raises(orvantis.InternalError):
        s.keplerian_state = changed(s.keplerian_state, eccentricity=1.5)
    assert s.keplerian_state.eccentricity == iss().eccentricity
    assert s.get_state_at_epoch(T0) is not None
    massless = s.force_properties
    massless.mass = 0.0  # an infinite B*
    with pytest.raises(orvantis.InternalError):
        s.force_properties = massless
    assert s.force_properties.mass == 1.0
    assert s.get_state_at_epoch(T0) is not None


def test_reepoching_near_earth_within_tens_of_metres():
    tle = iss()
    s = Satellite.from_tle(tle)
    s.step_to_epoch(T1)
    assert s.keplerian_state.epoch.days_since_1950 == pytest.approx(START + 1.0, abs=1e-8)
    assert s.id == tle.id
    days = np.array([START + 0.9, START + 1.0, START + 1.1])
    ours = np.array([xyz(s.get_state_at_epoch(epoch(t)).position) for t in days])
    assert np.linalg.norm(ours - reference_positions(tle, days), axis=1).max() < 0.05


def test_get_ephemeris_shares_the_cache():
    s = Satellite.from_tle(iss())
    first = s.get_ephemeris(T0, T1, TEN_MINUTES)
    second = s.get_ephemeris(epoch(START + 0.2), epoch(START + 0.3), TimeSpan.from_minutes(1.0))
    assert isinstance(first, Ephemeris) and first is not second
    assert second.number_of_states == first.number_of_states  # the same table
    # Stepping by repeated addition, the last state may fall short of the end by a step; a request up to
    # the last stored epoch is covered whatever its step.
    last = first.get_state_at_epoch(epoch(START + 5.0)).epoch
    copy = s.get_ephemeris(start_epoch=T0, end_epoch=last, step=TimeSpan.from_hours(1.0))
    assert copy.number_of_states == first.number_of_states
    fresh = Satellite.from_tle(iss()).get_ephemeris(T0, T1, TimeSpan.from_days(1.0))
    assert fresh.number_of_states == 5  # a quarter of the span
    with pytest.raises(TypeError, match="^argument 'step': "):
        s.get_ephemeris(T0, T1, 0.01)


def test_setter_invalidates_the_cached_ephemeris():
    s = Satellite.from_tle(iss())
    mid = epoch(START + 0.5)
    before = s.get_ephemeris(T0, T1, TimeSpan.from_minutes(1.0))
    s.keplerian_state = changed(s.keplerian_state, semi_major_axis=s.keplerian_state.semi_major_axis + 20.0)
    after = s.get_ephemeris(T0, T1, TimeSpan.from_minutes(1.0))
    now = xyz(s.get_state_at_epoch(mid).position)
    assert np.linalg.norm(xyz(after.get_state_at_epoch(mid).position) - now) < 1e-3
    assert np.linalg.norm(xyz(before.get_state_at_epoch(mid).position) - now) > 10.0  # the old orbit


@pytest.mark.parametrize("step", [0.0, -0.1, 1e-20])
def test_steps_that_cannot_advance_are_refused(step):
    s = Satellite.from_tle(iss())
    for call in (s.get_ephemeris, s.get_plot_data):
        with pytest.raises(ValueError, match="^Step must be positive and large enough to advance the epoch$"):
            call(T0, T1, TimeSpan.from_days(step))
        assert call(T0, T0, TimeSpan.from_days(step)) is not None  # a zero span: the start alone
    assert s.get_ephemeris(T0, T0, TimeSpan.from_days(step)).number_of_states == 1


def test_an_infinite_end_is_refused_rather_than_walked_towards(run_python):
    # In a child interpreter, so that a walk towards infinity fails the test instead of hanging the suite.
    process = run_python("""
        import math
        from orbits import START, epoch, iss
        from orvantis.bodies import Observatory, Satellite
        from orvantis.time import TimeSpan
        s, other = Satellite.from_tle(iss()), Satellite.from_tle(iss())
        start, never, step = epoch(START), epoch(math.inf), TimeSpan.from_minutes(10.0)
        calls = [lambda: s.get_ephemeris(start, never, step), lambda: s.get_plot_data(start, never, step),
                 lambda: s.get_close_approach(other, start, never, 5.0),
                 lambda: s.get_proximity_report(other, start, never, 5.0),
                 lambda: s.get_maneuver_event(other, start, never, 5.0, 1.0),
                 lambda: s.get_observatory_access_report([Observatory(42.6, -71.5, 0.1)], start, never, 10.0,
                                                         TimeSpan.from_minutes(2.0))]
        for call in calls:
            try:
                call()
                print("answered")
            except ValueError as e:
                print(e.args[0])
    """)
    assert process.stdout.splitlines() == ["Start and end must be finite"] * 6


def limited_child(room, setup=""):
    """A child interpreter limited to `room` bytes more address space than it holds after the import and `setup`,
    with a satellite `s` and a constellation `c` of twenty."""
    return textwrap.dedent("""
        import resource, time
        from orbits import START, epoch, iss
        from orvantis.bodies import Constellation, Satellite
        from orvantis.time import TimeSpan
    """) + textwrap.dedent(setup) + textwrap.dedent(f"""
        in_use = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
        resource.setrlimit(resource.RLIMIT_AS, (in_use + {room},) * 2)
        c = Constellation()
        for k in range(20):
            c[f"k{{k}}"] = Satellite.from_tle(iss())
        s = Satellite.from_tle(iss())
    """)


LIMITED_CHILD = limited_child(1 << 30)

# The bytes that a request takes for each of its items. A state of a table holds 72 bytes and its epoch 16, which the
# grid of epochs to propagate to also holds; a sample of plot data holds ten numbers, the end of its epoch's text and
# the text (88 + 23 bytes); a batch state 80 bytes in the core, 96 as a Python object and 8 in its list.
STATE, EPOCH, SAMPLE, BATCH_STATE = 72, 16, 111, 80 + 96 + 8

# Resident bytes under a key of /proc/self/status, VmRSS or VmHWM, the high-water mark since the last reset_peak().
RESIDENT = textwrap.dedent("""
        def resident(key):
            return next(int(line.split()[1]) << 10 for line in open("/proc/self/status") if line.startswith(key))
        def reset_peak():
            with open("/proc/self/clear_refs", "w") as refs:
                refs.write("5")
""")


def test_a_table_too_large_for_memory_fails_before_it_grows(run_python):
    # A table grown towards its count would reach the limit of the child; one counted first fails at once, holds
    # nothing, and says what it asked for and its bytes. A fleet's tables are built two at a time, each with its grid.
    process = run_python(limited_child(1 << 30, "import orvantis; orvantis.set_thread_count(2)") + textwrap.dedent("""
        start, day = epoch(START), TimeSpan.from_days(1.0)
        # 1e300 steps fit no size; 1e9 steps of 1e-9 day would take 16 GB of epochs before any state.
        for end, step in ((epoch(1e300), day), (epoch(START + 1.0), TimeSpan.from_days(1e-9))):
            calls = [lambda: s.get_ephemeris(start, end, step), lambda: s.get_plot_data(start, end, step),
                     lambda: c.get_ephemeris(start, end, step), lambda: c.cache_ephemeris(start, end, step),
                     lambda: c.get_batch_ephemeris(start, end, step), lambda: c.get_plot_data(start, end, step)]
            for call in calls:
                began = time.monotonic()
                try:
                    call()
                    print("answered")
                except (ValueError, MemoryError) as e:
                    print(type(e).__name__, e.args[0] if e.args else "", time.monotonic() - began < 5.0)
        # The access reports over a day at the same step; a batch of so many epochs that its bytes overflow a size.
        from orvantis.bodies import Observatory
        site, day_end = Observatory(42.6, -71.5, 0.1), epoch(START + 1.0)
        for call in (lambda: c.get_horizon_access_report(site, start, day_end, 10.0, TimeSpan.from_days(2e-9)),
                     lambda: s.get_observatory_access_report([site], start, day_end, 10.0, TimeSpan.from_days(1e-9)),
                     lambda: c.get_batch_ephemeris(start, epoch(START + 8e6), TimeSpan.from_days(1e-9))):
            try:
                call()
            except MemoryError as e:
                print(e.args[0])
        print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024 - in_use < (256 << 20))
    """))
    lines = process.stdout.splitlines()
    assert lines[:6] == ["ValueError Span and step give more states than a table can hold True"] * 6
    n = 10**9  # the walk's steps; a table adds the start and a state past the end, a grid neither
    fleet = f"20 ephemerides of {n + 2} states: {20 * STATE * (n + 2) + 2 * EPOCH * n} bytes"
    assert lines[6:12] == [f"MemoryError Not enough memory for {what} True" for what in (
        f"1 ephemeris of {n + 2} states: {STATE * (n + 2) + EPOCH * n} bytes",
        f"plot data of {n + 1} samples: {SAMPLE * (n + 1) + EPOCH * n} bytes",
        fleet,
        fleet,
        f"a batch ephemeris of 20 satellites at {n + 1} epochs: {(20 * BATCH_STATE + EPOCH) * (n + 1)} bytes",
        f"plot data of 20 satellites of {n + 1} samples each: {20 * SAMPLE * (n + 1) + EPOCH * n} bytes")]
    # The horizon report's tables with the site's; the access report's satellite and site, built without a grid.
    assert lines[12:] == [f"Not enough memory for {what}" for what in (
        f"21 ephemerides of {n + 2} states: {21 * STATE * (n + 2) + 2 * EPOCH * n} bytes",
        f"2 ephemerides of {n + 2} states: {2 * STATE * (n + 2)} bytes",
        "a batch ephemeris of 20 satellites at 8000000000000002 epochs: over 18446744073709551615 bytes")] + ["True"]


def test_plot_data_too_large_for_memory_fails_before_it_grows(run_python):
    # In the limited child the epochs to propagate to fit (192 MB for one satellite, 16 MB for each of 20), the samples
    # do not (1.3 GB of lists for one, 2.2 GB for the 20 together, each alone 111 MB): samples added one by one
    # would grow for seconds up to the limit. A request within it still answers.
    process = run_python(LIMITED_CHILD + textwrap.dedent("""
        start, end = epoch(START), epoch(START + 1.0)
        calls = [lambda: s.get_plot_data(start, end, TimeSpan.from_days(1 / 1.2e7)),
                 lambda: c.get_plot_data(start, end, TimeSpan.from_days(1e-6))]
        for call in calls:
            began = time.monotonic()
            try:
                call()
                print("answered")
            except MemoryError as e:
                print(type(e).__name__, time.monotonic() - began < 5.0)
        print(len(s.get_plot_data(start, end, TimeSpan.from_days(1e-5)).epochs))
        print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024 - in_use < (256 << 20))
    """))
    assert process.stdout.splitlines() == ["MemoryError True"] * 2 + ["100001", "True"]


# Each call prints its result, or MemoryError and whether it came within a second; peak_of(calls) is the resident
# bytes they took at most.
PEAK_OF = RESIDENT + textwrap.dedent("""
        start, end = epoch(START), epoch(START + 1.0)
        every = lambda n: TimeSpan.from_days(1 / n)
        def peak_of(calls):
            reset_peak()
            before = resident("VmRSS")
            for call in calls:
                began = time.monotonic()
                try:
                    print(call())
                except MemoryError:
                    print("MemoryError", time.monotonic() - began < 1.0)
            return resident("VmHWM") - before
""")
CALLS_IN_256_MB = limited_child(256 << 20) + PEAK_OF


def test_a_call_that_memory_cannot_hold_whole_is_refused_at_once(run_python):
    # These samples would fit without their texts (244 MB for one satellite, 231 MB for the twenty) but do not with
    # them (298 and 291 MB); the table does not fit at all (308 MB).
    process = run_python(CALLS_IN_256_MB + textwrap.dedent("""
        print(peak_of([lambda: s.get_plot_data(start, end, every(2.35e6)),
                       lambda: c.get_plot_data(start, end, every(1.3e5)),
                       lambda: s.get_ephemeris(start, end, every(3.5e6))]) < (32 << 20))
    """))
    assert process.stdout.splitlines() == ["MemoryError True"] * 3 + ["True"]


def test_a_call_that_memory_holds_whole_answers(run_python):
    # The samples fit whole (229 MB), and so does the table, which would not fit twice (194 MB, 352 MB for two). A
    # child apart from the refusals: a refusal may leave the allocator a reserve of its own beside which these would
    # not fit.
    process = run_python(CALLS_IN_256_MB + textwrap.dedent("""
        peak_of([lambda: s.get_plot_data(start, end, every(1.8e6)).satellite_id == s.id,
                 lambda: s.get_ephemeris(start, end, every(2.2e6)).number_of_states])
    """))
    assert process.stdout.splitlines() == ["True", "2200001"]


def test_a_table_grows_in_the_room_it_took_at_first(run_python):
    # A 1-s table over 12 days and half a second: the start, 1,036,800 grid points and the one past the end, 72 bytes
    # each, with the grid's epochs, 16 bytes each. A table that outgrew its room would move to one twice as large
    # (166 MB at its peak).
    process = run_python(RESIDENT + textwrap.dedent("""
        from orbits import START, epoch, iss
        from orvantis.bodies import Satellite
        from orvantis.time import TimeSpan
        s = Satellite.from_tle(iss())
        reset_peak()
        before = resident("VmRSS")
        table = s.get_ephemeris(epoch(START), epoch(START + 12.0 + 0.5 / 86400.0), TimeSpan.from_seconds(1.0))
        print(table.number_of_states, resident("VmHWM") - before < table.number_of_states * (72 + 16) + (8 << 20))
    """))
    assert process.stdout.splitlines() == ["1036802 True"]


# Set up before the limit: a pool of two threads that has run; a fleet of three satellites and a lone one, each
# holding a table of a tenth of a day at one hour (5 states); a site. After it, a constellation `solo` of `s`.
# cached(satellites) gives the states of the table that each answers with over that tenth of a day: 5 for the one it
# held. The threads allocate from one arena, as a thread's own would reserve 64 MiB of address space at its first
# allocation.
FLEET_CALLS_IN_256_MB = limited_child(256 << 20, """
    import orvantis
    from orvantis.bodies import Observatory
    orvantis.set_thread_count(2)
    tenth, hour = (epoch(START), epoch(START + 0.1)), TimeSpan.from_hours(1.0)
    fleet = Constellation()
    for k in range(3):
        fleet[f"f{k}"] = Satellite.from_tle(iss())
    fleet.cache_ephemeris(*tenth, hour)
    lone = Satellite.from_tle(iss())
    lone.get_ephemeris(*tenth, hour)
    site = Observatory(42.6, -71.5, 0.1)
    def cached(satellites):
        return [x.get_ephemeris(*tenth, TimeSpan.from_minutes(1.0)).number_of_states for x in satellites]
""") + PEAK_OF + textwrap.dedent("""
        solo = Constellation()
        solo["s"] = s
""")


def test_calls_whose_tables_memory_cannot_hold_together_are_refused_at_once(run_python, monkeypatch):
    # Every table of the fleet fits (94 MB, its grid 21 MB), and two together, but not three (281 MB). On a coarser
    # grid the fleet's three tables fit (223 MB with two grids), but not with the site's beside them for a horizon
    # report (288 MB). The lone satellite's table fits (158 MB, its grid 35 MB), but not with the site's beside it
    # (317 MB). The batch's states fit (154 MB with their epochs), but not with their Python objects (320 MB). Each
    # is refused before anything is built, and every satellite keeps the table it held.
    monkeypatch.setenv("GLIBC_TUNABLES", "glibc.malloc.arena_max=1")
    process = run_python(FLEET_CALLS_IN_256_MB + textwrap.dedent("""
        print(peak_of([lambda: fleet.get_ephemeris(start, end, every(1.3e6)),
                       lambda: fleet.cache_ephemeris(start, end, every(1.3e6)),
                       lambda: fleet.get_horizon_access_report(site, start, end, 10.0, TimeSpan.from_days(2 / 9e5)),
                       lambda: lone.get_observatory_access_report([site], start, end, 10.0, every(2.2e6)),
                       lambda: solo.get_batch_ephemeris(start, end, every(1.6e6))]) < (32 << 20))
        print(cached([fleet[k] for k in fleet.keys()] + [lone]))
    """))
    assert process.stdout.splitlines() == ["MemoryError True"] * 5 + ["True", "[5, 5, 5, 5]"]


def test_calls_whose_tables_memory_holds_together_answer(run_python, monkeypatch):
    # Two tables of the fleet with their grids (229 MB); a horizon report of two new satellites and the site on the
    # coarser grid that three do not fit (223 MB); the satellite's table and the site's, built in place, which would
    # not fit with a copy of the site's (216 MB, 324 MB with the copy); a batch with its Python objects (200 MB).
    # Each call's tables are let go before the next.
    monkeypatch.setenv("GLIBC_TUNABLES", "glibc.malloc.arena_max=1")
    process = run_python(FLEET_CALLS_IN_256_MB + textwrap.dedent("""
        fleet.remove("f2")
        peak_of([lambda: sorted(e.number_of_states for e in fleet.get_ephemeris(start, end, every(1.3e6)).values())])
        fleet.clear()
        fleet["h0"], fleet["h1"] = Satellite.from_tle(iss()), Satellite.from_tle(iss())
        peak_of([lambda: len(fleet.get_horizon_access_report(site, start, end, 10.0, TimeSpan.from_days(2 / 9e5))
                             .accesses)])
        fleet.clear()
        peak_of([lambda: len(lone.get_observatory_access_report([site], start, end, 10.0, every(1.5e6)).accesses)])
        del lone
        peak_of([lambda: len(solo.get_batch_ephemeris(start, end, every(1e6))["s"])])
    """))
    lines = process.stdout.splitlines()
    assert lines[0] == "[1300001, 1300001]" and int(lines[1]) > 0 and int(lines[2]) > 0 and lines[3] == "1000001"


def test_a_column_of_plot_data_is_read_without_a_copy(run_python, monkeypatch):
    # A column becomes its list straight from the samples: reading it holds no more than the list it leaves. Blocks
    # of a MiB or more are mapped on their own, so that one freed leaves no resident pages behind for the list.
    monkeypatch.setenv("GLIBC_TUNABLES", f"glibc.malloc.mmap_threshold={1 << 20}")
    process = run_python(RESIDENT + textwrap.dedent("""
        from orbits import START, epoch, iss
        from orvantis.bodies import Satellite
        from orvantis.time import TimeSpan
        plot = Satellite.from_tle(iss()).get_plot_data(epoch(START), epoch(START + 1.0), TimeSpan.from_days(2e-6))
        for name in ("latitudes", "epochs"):
            reset_peak()
            before = resident("VmRSS")
            column = getattr(plot, name)
            kept = resident("VmRSS") - before
            print(name, len(column), kept > (16 << 20), resident("VmHWM") - before - kept < (1 << 20))
            del column
    """))
    assert process.stdout.splitlines() == ["latitudes 500001 True True", "epochs 500001 True True"]


# A walk places its grid points at start + k·step; one within 1e-10 day past the end still belongs to it, one
# further past does not. An ephemeris goes on to that further grid point all the same, so that it covers its span.
@pytest.mark.parametrize("call,short_of_the_end,states", [
    ("get_ephemeris", 5e-11, 6), ("get_ephemeris", 2e-10, 6), ("get_plot_data", 5e-11, 6), ("get_plot_data", 2e-10, 5)])
def test_a_grid_point_just_past_the_end_is_kept(call, short_of_the_end, states):
    step = TimeSpan.from_hours(1.0)
    fifth = START + 5 * step.in_days()
    walked = getattr(Satellite.from_tle(iss()), call)(T0, epoch(fifth - short_of_the_end), step)
    assert (walked.number_of_states if call == "get_ephemeris" else len(walked.epochs)) == states


def test_python_subclass():
    class Tracked(Satellite):
        pass

    t = Tracked()
    assert type(t) is Tracked and t.norad_id == 99999 and len(t.id) == 36
    assert type(Tracked.from_tle(iss())) is Satellite
    tracked = Tracked.from_tle(iss())  # a Satellite, not a Tracked
    s = Satellite.from_tle(iss())
    sub = Tracked()
    sub.force_properties = s.force_properties
    sub.keplerian_state = s.keplerian_state
    assert s.get_proximity_report(sub, T0, epoch(START + 0.1), 1.0).events[0].maximum_distance < 1e-3
    assert sub.get_relative_state_at_epoch(s, T0).origin_satellite_id == s.id
    assert tracked.get_body_angles_at_epoch(sub, T0) is not None


def test_the_same_satellite_as_both_sides():
    s = Satellite.from_tle(iss())
    for call in (lambda: s.get_close_approach(s, T0, T1, 10.0), lambda: s.get_proximity_report(s, T0, T1, 10.0),
                 lambda: s.get_maneuver_event(s, T0, T1, 10.0, 1.0)):
        with pytest.raises(RuntimeError, match="^Already borrowed$"):
            call()
    angles = s.get_body_angles_at_epoch(s, T0)
    assert (angles.earth_angle, angles.sun_angle, angles.moon_angle) == (0.0, 0.0, 0.0)
    assert s.get_relative_state_at_epoch(s, T0).position.x == pytest.approx(0.0, abs=1e-9)


def test_close_approach_against_a_dense_sgp4_scan():
    ta = leo("A", 7000.0, 0.001, 50.0, 0.0, 0.0, 0.0)
    tb = leo("B", 7080.0, 0.002, 55.0, 20.0, 10.0, 40.0)
    days = START + np.arange(0, 86400 * 10 + 1) / 864000.0  # every 0.1 s
    d = np.linalg.norm(reference_positions(ta, days) - reference_positions(tb, days), axis=1)
    k = int(d.argmin())
    a, b = Satellite.from_tle(ta), Satellite.from_tle(tb)
    ca = a.get_close_approach(b, T0, T1, 1000.0)
    assert ca.distance == pytest.approx(d[k], abs=0.05)
    assert (ca.epoch.days_since_1950 - days[k]) * 86400.0 == pytest.approx(0.0, abs=0.5)
    assert a.get_close_approach(b, T0, T1, ca.distance) is None
    far = Satellite.from_tle(leo("GEO", 42164.0, 0.0, 0.0, 0.0, 0.0, 0.0))
    assert a.get_close_approach(far, T0, T1, 100.0) is None


def test_proximity_and_maneuver():
    a = Satellite.from_tle(leo("A", 7000.0, 0.0, 50.0, 0.0, 0.0, 0.0))
    apart = Satellite.from_tle(leo("B", 7000.0, 0.0, 50.0, 0.0, 0.0, 10.0))
    report = a.get_proximity_report(apart, T0, T1, 100.0)
    assert report.events == [] and report.distance_threshold == 100.0
    assert report.start == T0 and report.end == T1
    assert a.get_proximity_report(Satellite(), T0, T1, 100.0) is None
    assert a.get_maneuver_event(apart, T0, T1, 10.0, 0.1) is None


def test_plot_data():
    s = Satellite.from_tle(iss())
    plot = s.get_plot_data(T0, T1, TimeSpan.from_hours(6.0))
    assert plot.satellite_id == s.id
    assert plot.epochs == [epoch(START + k * 0.25).to_iso() for k in range(5)]
    series = (plot.latitudes, plot.longitudes, plot.altitudes, plot.semi_major_axes, plot.eccentricities,
              plot.inclinations, plot.raans, plot.radii, plot.apogee_radii, plot.perigee_radii)
    assert all(len(values) == 5 for values in series)
    assert all(300.0 < h < 400.0 for h in plot.altitudes)
    assert all(-52.0 < lat < 52.0 for lat in plot.latitudes)
    plot.radii.append(1.0)
    assert len(plot.radii) == 5
    assert len(s.get_plot_data(T0, T1, TimeSpan.from_days(1.0)).epochs) == 2
    tai = s.get_plot_data(epoch(START, TimeSystem.TAI), epoch(START + 0.5, TimeSystem.TAI), TimeSpan.from_hours(12))
    assert tai.epochs[0] == T0.to_iso()
    with pytest.raises(AttributeError):
        plot.radii = []


def test_inertial_propagator():
    tle = iss()
    p = InertialPropagator.from_tle(tle)
    assert p.keplerian_state.semi_major_axis == tle.semi_major_axis
    f = p.force_properties
    f.drag_coefficient = 99.0
    assert p.force_properties.drag_coefficient != 99.0
    state = p.get_cartesian_state_at_epoch(T0)
    assert xyz(state.position).tolist() == xyz(tle.get_state_at_epoch(T0).position).tolist()
    mean = p.get_keplerian_state_at_epoch(epoch(START, TimeSystem.TAI))
    assert mean.type == KeplerianType.MeanKozaiGP and mean.epoch == epoch(START, TimeSystem.TAI)
    with pytest.raises(TypeError, match="cannot create 'builtins.InertialPropagator' instances"):
        InertialPropagator()
    with pytest.raises(TypeError, match="^argument 'tle': "):
        InertialPropagator.from_tle(Satellite())


def test_setter_during_a_long_call_is_refused():
    """While get_proximity_report runs without the interpreter lock, both satellites stay borrowed."""
    seen = set()
    for _ in range(20):
        a = Satellite.from_tle(iss())
        b = Satellite.from_tle(iss())
        worker = threading.Thread(target=a.get_proximity_report, args=(b, T0, epoch(START + 200.0), 1.0))
        worker.start()
        while worker.is_alive():
            for target in (a, b):
                try:
                    target.name = "renamed"
                except RuntimeError as error:
                    seen.add(str(error))
                try:
                    target.id
                except RuntimeError as error:
                    seen.add(str(error))
        worker.join()
        if seen == {"Already borrowed", "Already mutably borrowed"}:
            break
    assert seen == {"Already borrowed", "Already mutably borrowed"}
    a.name = "free again"
    assert a.id and a.name == "free again"
