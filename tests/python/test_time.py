import datetime
import inspect
import math
import struct

import erfa
import pytest

import orvantis
from orvantis.enums import TimeSystem as TS
from orvantis.time import Epoch, TimeComponents, TimeSpan

DS50_JD = 2433281.5  # Julian date of day count 0.0


def utc(days):
    return Epoch.from_days_since_1950(days, TS.UTC)


# ---- oracles: ERFA through pyerfa ----

@pytest.mark.parametrize("iso", [
    "1950-01-01T00:00:00.000", "1965-06-30T12:00:00.000", "1999-12-31T23:59:59.000",
    "2016-12-31T23:59:59.000", "2017-01-01T00:00:00.000", "2024-02-29T06:30:15.250",
])
def test_calendar_to_day_count_matches_erfa(iso):
    date, time = iso.split("T")
    y, mo, d = map(int, date.split("-"))
    h, mi, s = time.split(":")
    # Day counts are uniform days of 86400 s: compare with ERFA's calendar arithmetic on such days.
    jd1, jd2 = erfa.dtf2d("TAI", y, mo, d, int(h), int(mi), float(s))
    epoch = Epoch.from_iso(iso, TS.UTC)
    assert epoch.days_since_1950 == pytest.approx((jd1 - DS50_JD) + jd2, abs=1e-9)
    assert epoch.to_iso() == iso


@pytest.mark.parametrize("iso,expected", [
    ("1965-06-30T12:00:00.000", None),  # the drift of the 1960s
    ("1972-01-01T00:00:00.000", 10.0),
    ("2016-12-31T12:00:00.000", 36.0),
    ("2017-01-01T00:00:00.000", 37.0),
    ("2024-06-01T00:00:00.000", 37.0),
])
def test_tai_minus_utc_matches_erfa(iso, expected):
    epoch = Epoch.from_iso(iso, TS.UTC)
    y, mo, d = map(int, iso[:10].split("-"))
    fraction = (epoch.days_since_1950 + DS50_JD - 2400000.5) % 1.0
    oracle = erfa.dat(y, mo, d, fraction)
    if expected is not None:
        assert oracle == expected
    difference = (epoch.to_system(TS.TAI).days_since_1950 - epoch.days_since_1950) * 86400.0
    assert difference == pytest.approx(oracle, abs=1e-5)


def test_utc_round_trip_across_the_2016_leap_second():
    before = Epoch.from_iso("2016-12-31T23:59:59.000", TS.UTC)
    after = Epoch.from_iso("2017-01-01T00:00:00.000", TS.UTC)
    span = after.to_system(TS.TAI) - before.to_system(TS.TAI)
    assert span.in_seconds() == pytest.approx(2.0, abs=1e-5)  # the inserted second counts in TAI
    for epoch in (before, after):
        assert epoch.to_system(TS.TAI).to_system(TS.UTC).days_since_1950 == pytest.approx(
            epoch.days_since_1950, abs=1e-11)


def test_tt_is_tai_plus_32_184_seconds():
    epoch = Epoch.from_iso("2020-05-05T05:05:05.000", TS.UTC)
    tt = epoch.to_system(TS.TT).days_since_1950
    tai = epoch.to_system(TS.TAI).days_since_1950
    assert (tt - tai) * 86400.0 == pytest.approx(32.184, abs=1e-5)


@pytest.mark.parametrize("days", [0.5, 18000.25, 25567.75, 27029.123456])
def test_greenwich_angle_is_gmst_1982(days):
    ut1 = Epoch.from_days_since_1950(days, TS.UT1)
    assert ut1.to_fk5_greenwich_angle() == pytest.approx(erfa.gmst82(DS50_JD, days), abs=1e-12)


def test_time_constants_file_changes_ut1(run_python, tmp_path, monkeypatch):
    (tmp_path / "time_constants.dat").write_text(
        "ORVANTIS-TIME-CONSTANTS 1\n2019-12-31 37 -0.25 0.1 0.3\n2020-01-02 37 -0.25 0.1 0.3\n")
    monkeypatch.setenv("SAAL_ASSET_DIRECTORY", str(tmp_path))
    process = run_python("""
        from orvantis.time import Epoch
        from orvantis.enums import TimeSystem as TS
        e = Epoch.from_iso("2020-01-01T00:00:00.000", TS.UTC)
        print(repr((e.to_system(TS.UT1).days_since_1950 - e.days_since_1950) * 86400.0))
    """)
    assert float(process.stdout) == pytest.approx(-0.25, abs=1e-6)
    monkeypatch.setenv("SAAL_ASSET_DIRECTORY", str(tmp_path / "missing"))
    assert float(run_python(process.args[2]).stdout) == 0.0


# ---- conversions between systems ----

# Rows: from UTC, TAI, UT1, TT; columns: to UTC, TAI, UT1, TT (enumerations are unhashable).
SYSTEMS = [TS.UTC, TS.TAI, TS.UT1, TS.TT]
ROUTES = [
    [True, True, True, True],
    [True, True, True, False],
    [False, False, True, False],
    [False, False, False, True],
]


@pytest.mark.parametrize("row", range(4))
@pytest.mark.parametrize("column", range(4))
def test_route_table(row, column):
    source, target = SYSTEMS[row], SYSTEMS[column]
    epoch = Epoch.from_days_since_1950(25000.5, source)
    if ROUTES[row][column]:
        converted = epoch.to_system(target)
        assert converted.time_system == target
        if source == target:
            assert converted == epoch
    else:
        with pytest.raises(RuntimeError) as error:
            epoch.to_system(time_system=target)
        assert error.value.args == (f"Conversion from {source.value} to {target.value} not implemented",)


def test_minus_one_day_count_is_the_library_failure_value():
    with pytest.raises(RuntimeError, match="Conversion from UTC to UTC not implemented"):
        utc(-1.0).to_system(TS.UTC)


def test_greenwich_angle_of_tt_is_an_internal_failure():
    with pytest.raises(orvantis.InternalError, match="Conversion from TT to UT1 not implemented"):
        Epoch.from_days_since_1950(25000.0, TS.TT).to_fk5_greenwich_angle()
    # The FK4 angle trails the IAU 1982 one (ERFA's) by about 1.7 arcseconds at this epoch.
    ut1 = Epoch.from_days_since_1950(25000.0, TS.UT1)
    fk4 = ut1.to_fk4_greenwich_angle()
    assert fk4 == pytest.approx(erfa.gmst82(DS50_JD, 25000.0), abs=2e-5)
    assert fk4 < ut1.to_fk5_greenwich_angle() - 1e-6


# ---- texts ----

@pytest.mark.parametrize("components,iso", [
    ((2024, 3, 5, 7, 8, 9.25), "2024-03-05T07:08:09.250"),
    ((2024, 3, 5, 7, 8, 9.0625), "2024-03-05T07:08:09.062"),  # a tie goes to the even digit
    ((2024, 3, 5, 7, 8, 9.0005), "2024-03-05T07:08:09.001"),  # 9.0005 is above the tie in binary
    ((2024, 1, 1, 0, 0, 59.9996), "2024-01-01T00:00:60.000"),  # components are written as held
    ((2024, 13, 40, 0, 0, 75.5), "2024-13-40T00:00:75.500"),
    ((12, 1, 2, 3, 4, 5.0), "0012-01-02T03:04:05.000"),
])
def test_components_iso_text(components, iso):
    tc = TimeComponents(*components)
    assert tc.to_iso() == str(tc) == iso


def test_epoch_iso_carries_a_rounded_minute_through_the_year():
    epoch = Epoch.from_time_components(TimeComponents(2023, 12, 31, 23, 59, 59.9996), TS.TAI)
    assert epoch.to_iso() == "2024-01-01T00:00:00.000"
    assert epoch.to_time_components().second == pytest.approx(59.9996, abs=1e-6)
    assert epoch.to_time_components().year == 2023


@pytest.mark.parametrize("text,fields", [
    ("2024-03-05T07:08:09.250Z", (2024, 3, 5, 7, 8, 9.25)),
    ("+2024-03-05T07:08:09", (2024, 3, 5, 7, 8, 9.0)),
    ("2024-03-05T07:08:09:99", (2024, 3, 5, 7, 8, 9.0)),
    ("2024-03-05-01T07:08:.25", (2024, 3, 5, 7, 8, 0.25)),
    ("2024-03-05T07:08:5.", (2024, 3, 5, 7, 8, 5.0)),
    ("2024-03-05T07:08:1e1", (2024, 3, 5, 7, 8, 10.0)),
])
def test_iso_parser_accepts(text, fields):
    tc = TimeComponents.from_iso(text)
    assert (tc.year, tc.month, tc.day, tc.hour, tc.minute, tc.second) == fields


@pytest.mark.parametrize("text", [
    "2024-03-05T07:08", "2024-03-05T07:08:09+02:00", "2024-03-05t07:08:09", "2024-03-05 07:08:09",
    "-2024-03-05T07:08:09", "2024-03-05T07:08:0x1", "2024-03-05T07:08:1e", "99999999999-01-01T00:00:00",
    "2024-03-05T07: 8:09", "",
])
def test_iso_parser_refuses_with_an_internal_failure(text):
    with pytest.raises(orvantis.InternalError):
        TimeComponents.from_iso(text)
    with pytest.raises(orvantis.InternalError):
        Epoch.from_iso(text, TS.UTC)


def test_iso_parser_reads_non_finite_seconds():
    assert math.isinf(TimeComponents.from_iso("2024-03-05T07:08:-Infinity").second)
    assert math.isnan(TimeComponents.from_iso("2024-03-05T07:08:nan").second)


@pytest.mark.parametrize("method,length", [("to_dtg_15", 15), ("to_dtg_17", 17), ("to_dtg_19", 19),
                                           ("to_dtg_20", 20)])
def test_dtg_round_trips(method, length):
    for iso in ("2024-02-29T23:59:59.9996", "1999-01-01T00:00:00.000", "2037-07-04T12:34:56.789"):
        epoch = Epoch.from_iso(iso, TS.UTC)
        text = getattr(epoch, method)()
        assert len(text) == length
        back = Epoch.from_dtg(text, TS.TAI)
        assert back.time_system == TS.TAI
        resolution = 1e-8 if length == 17 else 0.0005 / 86400.0
        assert back.days_since_1950 == pytest.approx(epoch.days_since_1950, abs=resolution * 1.01)
        assert ":60" not in text and " 60." not in text


def test_unreadable_dtg_still_gives_an_epoch():
    # The time library's value for a text it cannot read: day count 0.
    unreadable = Epoch.from_dtg("not a date", TS.UTC)
    assert (unreadable.days_since_1950, unreadable.time_system) == (0.0, TS.UTC)


def test_day_of_year():
    assert Epoch.from_iso("2024-03-01T18:00:00.000", TS.UTC).day_of_year == pytest.approx(61.75)


# ---- datetimes ----

def test_from_datetime_converts_offsets_to_utc():
    tz = datetime.timezone(datetime.timedelta(hours=2))
    a = Epoch.from_datetime(datetime.datetime(2024, 1, 1, 14, 0, tzinfo=tz))
    b = Epoch.from_datetime(datetime.datetime(2024, 1, 1, 12, 0, tzinfo=datetime.timezone.utc))
    assert a == b and a.time_system == TS.UTC
    assert b.to_iso() == "2024-01-01T12:00:00.000"


def test_from_datetime_takes_a_naive_datetime_as_local_time(run_python, monkeypatch):
    monkeypatch.setenv("TZ", "Etc/GMT-3")  # three hours east of Greenwich
    process = run_python("""
        import datetime
        from orvantis.time import Epoch
        print(Epoch.from_datetime(datetime.datetime(2024, 1, 1, 15, 0, 0, 500000)).to_iso())
    """)
    assert process.stdout.strip() == "2024-01-01T12:00:00.500"


def test_from_datetime_keeps_microseconds():
    dt = datetime.datetime(2024, 1, 1, 12, 0, 0, 250000, tzinfo=datetime.timezone.utc)
    assert Epoch.from_datetime(dt).to_iso() == "2024-01-01T12:00:00.250"


def test_datetime_round_trip():
    epoch = Epoch.from_iso("2024-01-01T12:00:00.000", TS.UTC)
    dt = epoch.to_datetime()
    assert dt == datetime.datetime(2024, 1, 1, 12, tzinfo=datetime.timezone.utc)
    assert dt.utcoffset() == datetime.timedelta(0)
    assert Epoch.from_datetime(dt) == epoch


def test_from_datetime_refuses_other_objects():
    for value in (datetime.date(2024, 1, 1), "2024-01-01", 1.0):
        with pytest.raises(TypeError) as error:
            Epoch.from_datetime(value)
        assert str(error.value) == "Expected datetime.datetime instance"


def test_now_is_utc_and_current():
    before = datetime.datetime.now(datetime.timezone.utc)
    now = Epoch.now()
    assert now.time_system == TS.UTC
    assert abs((now.to_datetime() - before).total_seconds()) < 5


# ---- operators ----

def test_operator_matrix():
    a = Epoch.from_days_since_1950(25000, TS.UTC)
    b = Epoch.from_days_since_1950(25000.0, TS.TAI)
    assert type(a.days_since_1950) is float and b.time_system == TS.TAI
    assert not a == b and a != b
    assert a <= b and a >= b and not a < b and not a > b
    shifted = a + TimeSpan.from_days(1.5)
    assert shifted.days_since_1950 == 25001.5 and shifted.time_system == TS.UTC
    assert (a - TimeSpan.from_days(0.5)).days_since_1950 == 24999.5
    for bad in (lambda: a + 1.5, lambda: TimeSpan.from_days(1.5) + a, lambda: 1.5 - a, lambda: a + a):
        with pytest.raises(TypeError):
            bad()
    with pytest.raises(TypeError) as error:
        a - 1.5
    assert str(error.value) == "Unsupported operand type for -"
    assert not a == 25000.0 and a != 25000.0
    with pytest.raises(TypeError):
        hash(a)
    with pytest.raises(TypeError):
        Epoch.from_days_since_1950(0.0, 0)


def test_epoch_difference_converts_the_right_operand():
    a = Epoch.from_iso("2020-01-01T00:00:00.000", TS.UTC)
    span = a - a.to_system(TS.TAI)
    assert span.in_seconds() == pytest.approx(0.0, abs=1e-5)
    tt = a.to_system(TS.TT)
    assert (tt - a).in_seconds() == pytest.approx(0.0, abs=1e-5)
    with pytest.raises(orvantis.InternalError, match="Conversion from TT to UTC not implemented"):
        a - tt


def test_nan_day_counts_compare_false():
    n = utc(math.nan)
    assert not n == n and not n < n and not n >= utc(0.0)


# ---- spans and components ----

def bits(x):
    return struct.pack(">d", x).hex()


def test_span_factors_are_bit_exact():
    assert TimeSpan.from_hours(2.5).in_days() == 2.5 * (1 / 24)
    assert TimeSpan.from_seconds(7.0).in_seconds() == 7.0
    assert bits(TimeSpan.from_hours(1.0).in_days()) == "3fa5555555555555"
    assert bits(TimeSpan.from_minutes(1.0).in_days()) == "3f46c16c16c16c17"
    assert bits(TimeSpan.from_seconds(1.0).in_days()) == "3ee845c8a0ce5129"
    span = TimeSpan.from_days(0.1)
    assert (span.in_hours(), span.in_minutes(), span.in_seconds()) == (0.1 * 24, 0.1 * 1440, 0.1 * 86400)
    assert TimeSpan.from_days(1.0) != TimeSpan.from_days(1.0)
    with pytest.raises(TypeError) as error:
        TimeSpan.from_days("1")
    assert str(error.value).startswith("argument 'days': ")


def test_time_components_value_semantics():
    tc = TimeComponents(2024, 3, 5, 7, 8, 5.0)
    assert repr(tc) == "TimeComponents(year=2024, month=3, day=5, hour=7, minute=8, second=5)"
    assert repr(TimeComponents(2024, 3, 5, 7, 8, 9.25)).endswith("second=9.25)")
    assert TimeComponents(2024, 1, 1, 0, 0, 1.0) == TimeComponents(2024, 1, 1, 0, 0, 1.0)
    assert TimeComponents(2024, 1, 1, 0, 0, 1.0) != TimeComponents(2024, 1, 1, 0, 0, 2.0)
    assert not TimeComponents(2024, 1, 1, 0, 0, math.nan) == TimeComponents(2024, 1, 1, 0, 0, math.nan)
    with pytest.raises(TypeError):
        TimeComponents(2024, 1, 1, 0, 0, 1.0) < TimeComponents(2024, 1, 1, 0, 0, 2.0)
    with pytest.raises(TypeError):
        hash(tc)
    tc.month = 13
    tc.second = 75.5
    assert (tc.year, tc.month, tc.second) == (2024, 13, 75.5)
    with pytest.raises(AttributeError, match="can't delete attribute"):
        del tc.second
    with pytest.raises(OverflowError):
        TimeComponents(2 ** 31, 1, 1, 0, 0, 0.0)
    with pytest.raises(OverflowError):
        tc.day = -2 ** 31 - 1
    with pytest.raises(TypeError) as error:
        tc.hour = 1.5
    assert str(error.value).startswith("argument 'hour': ")
    assert tc.day == 5


# ---- members ----

@pytest.mark.parametrize("cls,name,kind,signature", [
    (Epoch, "now", "static", "()"),
    (Epoch, "from_datetime", "static", "(dt)"),
    (Epoch, "from_days_since_1950", "static", "(days_since_1950, time_system)"),
    (Epoch, "from_iso", "static", "(iso, time_system)"),
    (Epoch, "from_dtg", "static", "(dtg, time_system)"),
    (Epoch, "from_time_components", "static", "(components, time_system)"),
    (Epoch, "to_iso", "method", "($self)"),
    (Epoch, "to_datetime", "method", "($self)"),
    (Epoch, "to_dtg_15", "method", "($self)"),
    (Epoch, "to_dtg_17", "method", "($self)"),
    (Epoch, "to_dtg_19", "method", "($self)"),
    (Epoch, "to_dtg_20", "method", "($self)"),
    (Epoch, "to_time_components", "method", "($self)"),
    (Epoch, "to_system", "method", "($self, time_system)"),
    (Epoch, "to_fk4_greenwich_angle", "method", "($self)"),
    (Epoch, "to_fk5_greenwich_angle", "method", "($self)"),
    (Epoch, "days_since_1950", "getter", None),
    (Epoch, "time_system", "getter", None),
    (Epoch, "day_of_year", "getter", None),
    (TimeSpan, "from_days", "static", "(days)"),
    (TimeSpan, "from_hours", "static", "(hours)"),
    (TimeSpan, "from_minutes", "static", "(minutes)"),
    (TimeSpan, "from_seconds", "static", "(seconds)"),
    (TimeSpan, "in_days", "method", "($self)"),
    (TimeSpan, "in_hours", "method", "($self)"),
    (TimeSpan, "in_minutes", "method", "($self)"),
    (TimeSpan, "in_seconds", "method", "($self)"),
    (TimeComponents, "to_iso", "method", "($self)"),
    (TimeComponents, "from_iso", "static", "(iso)"),
    *[(TimeComponents, field, "property", None) for field in ("year", "month", "day", "hour", "minute", "second")],
], ids=lambda x: getattr(x, "__name__", str(x)))
def test_member_kinds_and_text_signatures(cls, name, kind, signature):
    member = vars(cls)[name]
    if kind == "static":
        assert isinstance(member, staticmethod)
        assert member.__func__.__text_signature__ == signature
    elif kind == "method":
        assert member.__text_signature__ == signature
    else:
        assert inspect.isgetsetdescriptor(member)
        instance = Epoch.from_days_since_1950(25000.5, TS.UTC) if cls is Epoch else TimeComponents(1, 2, 3, 4, 5, 6.0)
        if kind == "getter":
            with pytest.raises(AttributeError):
                setattr(instance, name, getattr(instance, name))
        else:
            setattr(instance, name, getattr(instance, name))


def test_members_are_exactly_those_of_the_interface():
    def public(cls):
        return {name for name in vars(cls) if not name.startswith("__")}

    assert public(Epoch) == {
        "now", "from_datetime", "from_days_since_1950", "from_iso", "from_dtg", "from_time_components", "to_iso",
        "to_datetime", "to_dtg_15", "to_dtg_17", "to_dtg_19", "to_dtg_20", "to_time_components", "to_system",
        "to_fk4_greenwich_angle", "to_fk5_greenwich_angle", "days_since_1950", "time_system", "day_of_year"}
    assert public(TimeSpan) == {"from_days", "from_hours", "from_minutes", "from_seconds", "in_days", "in_hours",
                                "in_minutes", "in_seconds"}
    assert public(TimeComponents) == {"year", "month", "day", "hour", "minute", "second", "to_iso", "from_iso"}
