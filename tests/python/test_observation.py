"""Observations: construction, residuals, and loading from sensor and B3 files."""

import math
import os
import pathlib
import re
import threading

import numpy as np
import pytest
from orbits import START, epoch, iss, leo, reference_positions, xyz

from orvantis.bodies import Observatory, Satellite, Sensor
from orvantis.elements import CartesianState, CartesianVector, HorizonState, TopocentricElements
from orvantis.enums import ReferenceFrame, TimeSystem
from orvantis.estimation import Observation, ObservationResidual
from orvantis.time import TimeSpan

SENSORS = """ORVANTIS-SENSORS 1
211 3 42.6167 -71.4911 0.131   0.01 0.02 0.025 0.0001 0.002 0.003 Millstone
344 1 -1510.5 -4700.25 4063.0  0.02 0.02 0 0 0 0
500 4 0 0 0                    0 0 0 0 0 0 Orbiting
"""


def card(sensor, kind, **fields):
    """An 80-column B3 card of satellite 25544 at 2024 day 065 07:08:09.250 UTC; fields by first column."""
    text = [" "] * 80
    for column, value in [(1, "U25544"), (7, f"{sensor:3d}"), (10, "24065070809250"), (75, str(kind))] + sorted(
            fields.items()):
        column = int(str(column).lstrip("c"))
        text[column - 1:column - 1 + len(value)] = value
    return "".join(text)


EL = {"c24": "+45123", "c30": "1234567"}
DEC_RA = {"c24": "-12345", "c30": "1230450"}
RANGE = {"c37": "1234567", "c44": "3"}
RATE = {"c45": "-123456"}
RATES = {"c52": "+012345", "c59": "-001000", "c66": " 000123"}
POSITION = {"c47": "+01234567", "c56": "-05678123", "c65": " 03000000"}


def write_files(tmp_path, sensors, cards):
    """The paths of a sensor file and a B3 file of `cards`, as text."""
    s = tmp_path / "sensors.txt"
    s.write_text(sensors)
    o = tmp_path / "obs.b3"
    o.write_text("".join(c + "\n" for c in cards))
    return str(s), str(o)


def load(tmp_path, sensors, cards):
    return Observation.from_saal_files(*write_files(tmp_path, sensors, cards))


def test_cards_of_every_type(tmp_path):
    cards = [
        card(211, 0, **RATE),
        card(211, 1, **EL),
        card(211, 2, **EL, **RANGE),
        card(211, 3, **EL, **RANGE, **RATE),
        card(211, 4, **EL, **RANGE, **RATE, **RATES),
        card(211, 5, **DEC_RA, **RANGE, c76="2"),
        card(211, 6, **RANGE),
        card(500, 8, **EL, **RANGE, **POSITION),
        card(500, 9, **DEC_RA, **RANGE, **POSITION, c76="0"),
        card(344, 1, **EL),
        card(999, 1, **EL),  # sensor not in the file: skipped
        card(500, 1, **EL),  # sensor without a site: skipped
    ]
    obs = load(tmp_path, SENSORS, cards)
    assert len(obs) == 10
    e = obs[0].epoch
    assert e.time_system == TimeSystem.UTC and e.to_iso() == "2024-03-05T07:08:09.250"
    assert [o.sensor.id for o in obs] == ["211"] * 7 + ["500", "500", "344"]
    assert all(o.observed_satellite_id == "25544" for o in obs)
    assert obs[0].sensor.name == "Millstone" and obs[9].sensor.name is None

    # Neither angle pair: right ascension and declination 0.
    for o in (obs[0], obs[6]):
        assert (o.right_ascension, o.declination) == (0.0, 0.0)
    # Azimuth and elevation: the observed direction placed at the range is seen from the site at the card's
    # azimuth and elevation.
    two = obs[2]
    assert two.range == pytest.approx(12345.67) and two.range_rate is None
    assert two.sensor.angular_noise == pytest.approx(math.hypot(0.01, 0.02))
    assert two.sensor.range_noise == 0.025 and two.sensor.range_rate_noise is None
    site = Observatory(42.6167, -71.4911, 0.131)
    site_state = site.get_state_at_epoch(e)
    target = xyz(site_state.position) + 1000.0 * xyz(TopocentricElements(two.right_ascension, two.declination)
                                                        .observed_direction)
    seen = HorizonState.from_teme_states(site_state, CartesianState(e, CartesianVector(*target),
                                                                    CartesianVector(0, 0, 0), ReferenceFrame.TEME))
    assert (seen.azimuth, seen.elevation) == pytest.approx((123.4567, 45.123), abs=1e-6)
    assert obs[1].range is None and obs[3].range_rate == pytest.approx(-1.23456)
    four = obs[4]
    assert four.right_ascension_rate is not None and four.declination_rate is not None
    assert four.sensor.angular_rate_noise == pytest.approx(math.hypot(0.002, 0.003))
    assert obs[3].right_ascension_rate is None and obs[3].sensor.angular_rate_noise is None
    # Right ascension and declination of J2000 turn to date, with the default angular noise.
    five = obs[5]
    j2000 = TopocentricElements.from_j2000(e, 187.6875, -12.345)
    assert (five.right_ascension, five.declination) == pytest.approx((j2000.right_ascension, j2000.declination))
    assert five.sensor.angular_noise == 0.002 and five.range == pytest.approx(12345.67)
    assert obs[9].sensor.range_noise is None
    # Types 8 and 9 carry their own site.
    for o in (obs[7], obs[8]):
        assert o.sensor.angular_noise == 0.002


def test_sensor_kinds(tmp_path):
    # Kind 1 (EFG site) places its observations; kind 4 has no site; kind 7 fails the whole listing.
    obs = load(tmp_path, SENSORS, [card(344, 1, **EL), card(500, 1, **EL), card(500, 8, **EL, **RANGE, **POSITION)])
    assert [o.sensor.id for o in obs] == ["344", "500"]
    kind_3 = load(tmp_path, SENSORS, [card(211, 1, **EL)])
    assert len(kind_3) == 1
    with pytest.raises(ValueError, match=r"^Unknown sensor location type\.$"):
        load(tmp_path, SENSORS + "600 7 1 2 3 0 0 0 0 0 0 Ship\n", [card(211, 1, **EL)])


def test_loader_paths_and_failures(tmp_path):
    good_sensors = tmp_path / "s.txt"
    good_sensors.write_text(SENSORS)
    cards = tmp_path / "o.b3"
    cards.write_text(card(211, 1, **EL) + "\n")
    with pytest.raises(TypeError, match="sensor_file"):
        Observation.from_saal_files(pathlib.Path(good_sensors), str(cards))
    long = str(tmp_path / ("x" * 600))
    with pytest.raises(ValueError, match=r"^Error loading B3 file: .*\(the path is longer than 512 bytes\)$"):
        Observation.from_saal_files(str(good_sensors), long)
    with pytest.raises(ValueError, match=r"^Error loading sensor file: .*\\0.*\(the path contains a NUL byte\)$"):
        Observation.from_saal_files(str(good_sensors) + "\0.txt", str(cards))
    # A file the library cannot load gives its reason.
    no_sensors, no_cards = str(tmp_path / "missing.txt"), str(tmp_path / "missing.b3")
    for files, text in [((no_sensors, str(cards)), f"SensorLoadFile: cannot open '{no_sensors}'"),
                        ((str(good_sensors), no_cards), f"ObsLoadFile: cannot open '{no_cards}'")]:
        with pytest.raises(ValueError) as raised:
            Observation.from_saal_files(*files)
        assert raised.value.args == (text + ": No such file or directory.",)
    bad = tmp_path / "bad.b3"
    for second, text in [(card(211, 7, **EL), "observation type 7 is not supported"),
                         (card(211, "Z", **EL), "column 75 (observation type) holds an invalid value 'Z'"),
                         (card(211, 1, c24="+90001", c30="1234567"),
                          "columns 24-29 (elevation) hold an invalid value '+90001'")]:
        bad.write_text(card(211, 1, **EL) + "\n" + second + "\n")
        with pytest.raises(ValueError) as raised:
            Observation.from_saal_files(str(good_sensors), str(bad))
        assert raised.value.args == ("ObsLoadFile: line 2: " + text,)
    # Nothing of the failed loads stayed in the tables: the same sensors load again.
    assert len(Observation.from_saal_files(str(good_sensors), str(cards))) == 1


def test_files_without_line_ends_are_refused_unread(tmp_path):
    sensors, cards = write_files(tmp_path, SENSORS, [card(211, 1, **EL)])
    zeros = tmp_path / "zeros"
    with open(zeros, "wb") as file:
        file.truncate(1 << 30)  # sparse: no disk taken
    with pytest.raises(ValueError, match="^ObsLoadFile: line 1: the card is longer than 80 columns$"):
        Observation.from_saal_files(sensors, str(zeros))
    with pytest.raises(ValueError, match="^SensorLoadFile: line 1: the line is longer than 4096 bytes$"):
        Observation.from_saal_files(str(zeros), cards)


def test_files_that_are_not_regular_or_not_readable_are_refused_at_once(tmp_path, run_python):
    # In a child interpreter: a load that waited for the FIFO's writer would hold the interpreter lock for ever.
    sensors, cards = write_files(tmp_path, SENSORS, [card(211, 1, **EL)])
    fifo, directory = str(tmp_path / "fifo"), str(tmp_path / "directory")
    os.mkfifo(fifo)
    os.mkdir(directory)
    process = run_python(f"""
        from orvantis.estimation import Observation
        for path in {[fifo, directory, "/dev/zero", "/proc/self/mem"]!r}:
            for files in [(path, {cards!r}), ({sensors!r}, path)]:
                try:
                    Observation.from_saal_files(*files)
                except ValueError as error:
                    print(error)
        print(len(Observation.from_saal_files({sensors!r}, {cards!r})))
    """)
    expected = []
    for path in [fifo, directory, "/dev/zero"]:
        expected += [f"{f}: cannot open '{path}': not a regular file." for f in ("SensorLoadFile", "ObsLoadFile")]
    expected += [f"{f}: cannot read '/proc/self/mem': Input/output error." for f in ("SensorLoadFile", "ObsLoadFile")]
    expected += ["1"]
    assert process.stdout.splitlines() == expected


@pytest.mark.parametrize("site, message", [
    ("3 42.6 -71.5 1e20", "line 2: height outside -1 to 100000 km"),
    ("3 42.6 -71.5 -5", "line 2: height outside -1 to 100000 km"),
    ("1 1e20 0 0", "line 2: EFG position more than 100000 km above the Earth"),
    ("3 42.6 -71.5 nan", "line 2: location value 'nan' is not a number"),
])
def test_sensor_sites_off_the_earth_are_refused(tmp_path, site, message):
    with pytest.raises(ValueError, match="^SensorLoadFile: " + re.escape(message) + "$"):
        load(tmp_path, f"ORVANTIS-SENSORS 1\n211 {site} 0.01 0.02 0 0 0 0\n", [card(211, 1, **EL)])


def test_largest_noises_combine_without_overflow(tmp_path):
    obs = load(tmp_path, "ORVANTIS-SENSORS 1\n211 3 42.6 -71.5 0.1 1e308 1e308 0 0 1e308 1e308\n",
               [card(211, 4, **EL, **RANGE, **RATE, **RATES)])
    assert obs[0].sensor.angular_noise == math.hypot(1e308, 1e308)
    assert obs[0].sensor.angular_rate_noise == math.hypot(1e308, 1e308)


def test_loads_from_threads_are_serialised(tmp_path):
    sensors = tmp_path / "s.txt"
    sensors.write_text(SENSORS)
    cards = tmp_path / "o.b3"
    cards.write_text("".join(card(211, 1, **EL) + "\n" for _ in range(50)))
    counts, errors = [], []

    def work():
        try:
            for _ in range(10):
                counts.append(len(Observation.from_saal_files(str(sensors), str(cards))))
        except Exception as error:  # noqa: BLE001
            errors.append(error)

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == [] and counts == [50] * 40


def test_a_log_handler_may_load_files_while_a_load_logs(tmp_path, run_python):
    """The load's records reach the handlers once the load lock is given back, in their order."""
    paths = write_files(tmp_path, SENSORS, [card(211, 1, **EL), card(211, 1, **EL)])
    process = run_python(f"""
        import logging
        from orvantis.estimation import Observation

        class LoadAgain(logging.Handler):
            def emit(self, record):
                print(record.getMessage())
                if self.level == logging.NOTSET:
                    self.setLevel(logging.CRITICAL)
                    print("inner load", len(Observation.from_saal_files(*{paths!r})))

        logger = logging.getLogger("orvantis.estimation.observation")
        logger.setLevel(logging.DEBUG)
        logger.addHandler(LoadAgain())
        print("outer load", len(Observation.from_saal_files(*{paths!r})))
    """)
    assert process.stdout.splitlines() == ["Processing type 1 observation from sensor 211", "inner load 2",
                                            "outer load 2"]


def test_observation_class():
    sensor = Sensor(0.01)
    e = epoch(START)
    o = Observation(sensor, e, TopocentricElements(10.0, 20.0), CartesianVector(6378.0, 0.0, 0.0))
    assert (o.range, o.range_rate, o.right_ascension_rate, o.declination_rate, o.observed_satellite_id) == (None,) * 5
    assert o.id != Observation(sensor, e, TopocentricElements(10.0, 20.0), CartesianVector(6378.0, 0, 0)).id
    o.range = 1000
    assert o.range == 1000.0
    o.range = None
    assert o.range is None
    o.sensor.name = "x"
    assert o.sensor.name is None and o.sensor.id == sensor.id
    for name in ("right_ascension_rate", "declination_rate", "sensor", "epoch"):
        with pytest.raises(AttributeError):
            setattr(o, name, None)
    with pytest.raises(TypeError):
        ObservationResidual()
    assert o.get_residual(Satellite()) is None


def test_residuals_of_simulated_observations():
    tle = iss()
    source = Satellite.from_tle(tle)
    other = Satellite.from_tle(leo("other", 6790.0, 0.001, 51.6, 250.0, 130.0, 340.0))
    obs = [tle.get_observation_at_epoch(epoch(START + 0.05 * k)) for k in range(8)]
    assert obs[0].sensor.angular_noise == 0.01 and obs[0].range is None
    assert source.get_rms(obs) < 1e-6
    assert other.get_rms(obs) > 100.0
    residuals = source.get_residuals(tuple(obs))
    assert len(residuals) == len(obs) and all(abs(r.range) < 1e-6 for r in residuals)
    assert abs(obs[0].get_residual(source).in_track) < 1e-6
    assert obs[0].get_residual(other).range > 100.0
    with pytest.raises(ValueError, match="^No valid residuals computed$"):
        Satellite().get_rms(obs)
    with pytest.raises(ValueError, match="^No valid residuals computed$"):
        source.get_residuals([])
    with pytest.raises(TypeError, match="obs"):
        source.get_rms("obs")


def test_a_coarse_cached_ephemeris_does_not_serve_residuals():
    tle = iss()
    obs = [tle.get_observation_at_epoch(epoch(START + 0.01 + 0.05 * k)) for k in range(8)]
    direct = Satellite.from_tle(tle)
    expected = [r.range for r in direct.get_residuals(obs)]
    coarse = Satellite.from_tle(tle)
    coarse.get_ephemeris(epoch(START), epoch(START + 1.0), TimeSpan.from_days(0.25))
    assert [r.range for r in coarse.get_residuals(obs)] == expected
    assert coarse.get_rms(obs) == direct.get_rms(obs)
    # So does one on the ten-minute grid of the screenings, which interpolates the station's orbit km off.
    screened = Satellite.from_tle(tle)
    screened.get_ephemeris(epoch(START), epoch(START + 1.0), TimeSpan.from_minutes(10.0))
    assert [r.range for r in screened.get_residuals(obs)] == expected
    # A table on a one-minute grid still serves them, interpolated to within a metre.
    fine = Satellite.from_tle(tle)
    fine.get_ephemeris(epoch(START), epoch(START + 1.0), TimeSpan.from_minutes(1.0))
    interpolated = [r.range for r in fine.get_residuals(obs)]
    assert interpolated != expected
    assert interpolated == pytest.approx(expected, abs=1e-3)


# A cache of a million one-second steps over twelve days reaches its end: read just before it, at it and just past
# it (where SGP4 answers), the residuals are those of the sgp4 package's states within 10 m. Each observer lies
# beneath the satellite, so that the satellite's motion, which a state of another instant would show, falls
# across the line of sight.
def test_a_long_cache_serves_residuals_up_to_its_end():
    tle = iss()
    end = START + 12.0
    days = [end - 0.05 / 86400.0, end, end + 0.2 / 86400.0]
    obs = []
    for t, r in zip(days, reference_positions(tle, days)):
        observer = r * (6378.0 / np.linalg.norm(r))
        line = CartesianVector(*(r - observer)).to_spherical()
        obs.append(Observation(Sensor(0.01), epoch(t), TopocentricElements(line.right_ascension, line.declination),
                               CartesianVector(*observer)))
    cached = Satellite.from_tle(tle)
    assert cached.get_ephemeris(epoch(START), epoch(end), TimeSpan.from_seconds(1.0)).number_of_states == 1036801
    residuals = [r.range for r in cached.get_residuals(obs)]
    assert max(residuals) < 0.010
    # Before the end the cache answers, with a state interpolated at the instant asked.
    assert residuals[0] != Satellite.from_tle(tle).get_residuals(obs[:1])[0].range


# A residual is observed minus predicted, along the predicted satellite's radial, in-track and cross-track
# axes. The observer sees the satellite 1000 km away along 0.6 radial + 0.8 cross-track (the line of sight u),
# and the satellite lies 1 km along one axis a from the point observed. The observed direction is placed at
# the satellite's distance, so the part of the displacement along u drops out: to first order the residual
# is -(a - (a·u) u), within (1 km)² / 1000 km. The pseudo-observed state moves with the satellite's velocity.
@pytest.mark.parametrize("axis,expected", [
    # range, radial, in-track, cross-track (km)
    ("radial", (0.8, -0.64, 0.0, 0.48)),
    ("in_track", (1.0, 0.0, -1.0, 0.0)),
    ("cross_track", (0.6, 0.48, 0.0, -0.36)),
])
def test_residual_components_and_their_signs(axis, expected):
    sat = Satellite.from_tle(iss())
    at = epoch(START + 0.1)
    state = sat.get_state_at_epoch(at)
    r, v = xyz(state.position), xyz(state.velocity)
    radial = r / np.linalg.norm(r)
    cross_track = np.cross(r, v) / np.linalg.norm(np.cross(r, v))
    axes = {"radial": radial, "in_track": np.cross(cross_track, radial), "cross_track": cross_track}
    observer = r - 1000.0 * (0.6 * radial + 0.8 * cross_track)
    seen = r - axes[axis] - observer
    ra = math.degrees(math.atan2(seen[1], seen[0]))
    dec = math.degrees(math.asin(seen[2] / np.linalg.norm(seen)))
    o = Observation(Sensor(0.01), at, TopocentricElements(ra, dec), CartesianVector(*observer))
    residual = o.get_residual(sat)
    assert (residual.range, residual.radial, residual.in_track, residual.cross_track) == pytest.approx(
        expected, abs=2e-3)
    assert (residual.velocity, residual.radial_velocity, residual.in_track_velocity,
            residual.cross_track_velocity) == (0.0, 0.0, 0.0, 0.0)


def test_right_ascension_setter_turns_the_direction():
    tle = iss()
    sat = Satellite.from_tle(tle)
    o = tle.get_observation_at_epoch(epoch(START + 0.1))
    beneath = Observatory.from_cartesian_state(sat.get_state_at_epoch(o.epoch))
    beneath.altitude = 0.0
    observer = beneath.get_state_at_epoch(o.epoch).position
    o.declination = 0.0
    o.right_ascension = 90.0
    along_y = Observation(o.sensor, o.epoch, TopocentricElements(90.0, 0.0), observer)
    assert o.get_residual(sat).range == pytest.approx(along_y.get_residual(sat).range, abs=1e-3)
    assert o.get_residual(sat).range > 100.0


def test_loader_records(tmp_path, run_python):
    # Levels are fixed at a logger's first record in a process: a fresh interpreter.
    sensors = tmp_path / "s.txt"
    sensors.write_text(SENSORS)
    cards = tmp_path / "o.b3"
    cards.write_text("".join(c + "\n" for c in [card(211, 4, **EL, **RANGE, **RATE, **RATES),
                                                card(999, 1, **EL), card(500, 1, **EL), card(211, 5, **DEC_RA, **RANGE, c76="2")]))
    process = run_python(f"""
        import logging
        from orvantis.estimation import Observation
        seen = []
        class Collect(logging.Handler):
            def emit(self, record):
                seen.append(record.levelname + " " + record.getMessage())
        logger = logging.getLogger("orvantis.estimation.observation")
        logger.addHandler(Collect())
        logger.setLevel(logging.DEBUG)
        obs = Observation.from_saal_files({str(sensors)!r}, {str(cards)!r})
        four = obs[0]
        for line in seen:
            print(line)
        print("RA", f"{{four.right_ascension:.6f}}", f"{{four.declination:.6f}}")
        print("RATES", repr(four.right_ascension_rate), repr(four.declination_rate))
    """)
    lines = process.stdout.splitlines()
    ra, dec = lines[-2].split()[1:]
    ra_rate, dec_rate = lines[-1].split()[1:]
    noise = f"{math.hypot(0.01, 0.02):.6f}"
    assert lines[:10] == [
        "DEBUG Processing type 4 observation from sensor 211",
        f"DEBUG Set right ascension to {ra} ± {noise} deg",
        f"DEBUG Set declination to {dec} ± {noise} deg",
        "DEBUG Set range to 12345.670 ± 0.025 km",
        "DEBUG Set range rate to -1.235 ± 0.000 km/s",
        f"DEBUG Set right ascension rate to Some({ra_rate}) ± 0.004 deg/s",
        f"DEBUG Set declination rate to Some({dec_rate}) ± 0.004 deg/s",
        "WARNING Skipping observation from tracked sensor 999",
        "WARNING Skipping observation from sensor 500 with missing position",
        "DEBUG Processing type 5 observation from sensor 211",
    ]
    # Right ascension and declination cards carry the default angular noise and no rates.
    assert lines[10].startswith("DEBUG Set right ascension to ") and lines[11].startswith("DEBUG Set declination to ")
    assert lines[10].endswith(" ± 0.002000 deg") and lines[11].endswith(" ± 0.002000 deg")
    assert lines[12:-2] == ["DEBUG Set range to 12345.670 ± 0.025 km"]
