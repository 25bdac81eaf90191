import math
import random
import re

import pytest
from tle_cases import DEEP_SPACE, ISS, README_SET, assert_reads_as_sgp4, normalised, verification_sets

import orvantis
from orvantis.catalogs import TLECatalog
from orvantis.elements import TLE

# Set 33334 fails the model's initialisation, and so would fail a whole file.
GOOD = [s[:2] for s in verification_sets() if s[0][2:7] != "33334"]
UUID4 = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
ALPHA5 = "ABCDEFGHJKLMNPQRSTUVWXYZ"
# (name lines, line end, final line end) of every file layout.
LAYOUTS = [(names, end, final) for names in (False, True) for end in ("\n", "\r\n") for final in (True, False)]
LAYOUT_IDS = ["%s-%s-%s" % ("three" if n else "two", "crlf" if e == "\r\n" else "lf", "final" if f else "open")
              for n, e, f in LAYOUTS]


def checksum(line):
    return str(sum(int(c) if c.isdigit() else c == "-" for c in line[:68]) % 10)


def exponent_field(rng, exponents):
    """A field "SMMMMMSE": zero, or a five-digit mantissa after an implied "0." with a one-digit exponent."""
    if rng.random() < 0.1:
        return " 00000-0"
    k = rng.choice(exponents)
    sign = "-" if k < 0 else rng.choice("+-") if k == 0 else "+"
    return "%s%05d%s%d" % (rng.choice(" -"), rng.randrange(10000, 100000), sign, abs(k))


def generated_sets(count, seed=2024):
    """Element sets over the whole range of every column that the record carries: five-digit and Alpha-5
    numbers, the three classifications, blank and full designators, epochs from 1957 to 2056, ephemeris types
    0, 2 and 4, near-Earth and deep-space orbits whose perigee stays 150 km above the Earth."""
    rng = random.Random(seed)
    sets = []
    for _ in range(count):
        number = rng.randrange(1, 340000)
        text = "%05d" % number if number < 100000 else ALPHA5[number // 10000 - 10] + "%04d" % (number % 10000)
        designator = rng.choice(["", "%02d%03d%s" % (rng.randrange(100), rng.randrange(1, 1000),
                                                     "".join(rng.choice(ALPHA5) for _ in range(rng.randrange(1, 4))))])
        year = rng.randrange(1957, 2057)
        epoch = "%02d%03d.%08d" % (year % 100, rng.randrange(1, 366), rng.randrange(10 ** 8))
        kind = rng.choice("024")
        if kind == "4":
            first = " .00000000"
        else:
            digits = rng.randrange(10 ** 8)
            first = "%s.%08d" % (rng.choice(" -") if digits else " ", digits)
        line_1 = "1 %s%s %-8s %s %s %s %s %s %4d" % (
            text, rng.choice("UCS"), designator, epoch, first, exponent_field(rng, range(-9, 10)),
            exponent_field(rng, range(-9, 1)), kind, rng.randrange(10000))
        n = rng.uniform(1.0, 16.4)
        a = (398600.8 / (n * 2.0 * math.pi / 86400.0) ** 2) ** (1.0 / 3.0)
        e = rng.uniform(0.0, min(0.75, 1.0 - (6378.135 + 150.0) / a))
        line_2 = "2 %s %8.4f %8.4f %07d %8.4f %8.4f %11.8f%5d" % (
            text, rng.uniform(0, 180), rng.uniform(0, 360), round(e * 1e7), rng.uniform(0, 360), rng.uniform(0, 360),
            n, rng.randrange(100000))
        sets.append((line_1 + checksum(line_1), line_2 + checksum(line_2)))
    return sets


def name_line(k):
    """The name line of set k, in one of five forms, and the name read from it."""
    return [("SAT %d" % k, "SAT %d" % k), ("0 SAT %d  " % k, "SAT %d" % k), ("  Δ-%d \t" % k, "Δ-%d" % k),
            ("1 SAT %d" % k, "1 SAT %d" % k), ("2 %05d" % k, "2 %05d" % k)][k % 5]


def write_catalogue(path, sets, names, end, final):
    lines = []
    for k, (line_1, line_2) in enumerate(sets):
        if names:
            lines.append(name_line(k)[0])
        lines += [line_1, line_2]
    path.write_bytes((end.join(lines) + (end if final else "")).encode())
    return str(path)


def compared(lines):
    """The columns of two lines that the record carries, as it writes them."""
    return normalised(lines[0])[:64], lines[1][:63]


def assert_round_trip(path, sets, names):
    catalog = TLECatalog.from_tle_file(path)
    assert catalog.name == path
    assert catalog.count == len(sets)
    keys = catalog.keys()
    assert len(set(keys)) == len(keys) == len(sets)
    assert all(UUID4.match(key) for key in keys)
    loaded = [catalog[key] for key in keys]
    assert [tle.id for tle in loaded] == keys
    if names:
        by_name = {name_line(k)[1]: k for k in range(len(sets))}
        for tle in loaded:
            assert compared(tle.lines) == compared(sets[by_name[tle.name]])
    else:
        assert all(tle.name is None for tle in loaded)
        assert sorted(compared(tle.lines) for tle in loaded) == sorted(compared(s) for s in sets)


@pytest.mark.parametrize("names,end,final", LAYOUTS, ids=LAYOUT_IDS)
def test_verification_sets_come_back_from_a_file(tmp_path, names, end, final):
    path = write_catalogue(tmp_path / "verification.tle", GOOD, names, end, final)
    assert_round_trip(path, GOOD, names)


@pytest.fixture(scope="module")
def generated():
    return generated_sets(20000)


@pytest.mark.parametrize("names,end,final", LAYOUTS, ids=LAYOUT_IDS)
def test_a_generated_catalogue_comes_back_from_a_file(tmp_path, generated, names, end, final):
    path = write_catalogue(tmp_path / "generated.tle", generated, names, end, final)
    assert_round_trip(path, generated, names)


def test_catalogued_sets_read_as_the_sgp4_package_reads_them(tmp_path, generated):
    sets = GOOD + generated
    catalog = TLECatalog.from_tle_file(write_catalogue(tmp_path / "sets.tle", sets, True, "\r\n", False))
    by_name = {name_line(k)[1]: k for k in range(len(sets))}
    assert catalog.count == len(sets)
    for key in catalog.keys():
        tle = catalog[key]
        assert_reads_as_sgp4(tle, *sets[by_name[tle.name]])


def test_two_loads_give_new_keys(tmp_path):
    path = write_catalogue(tmp_path / "iss.tle", [ISS] * 3, True, "\n", True)
    # A static method, called here on an object too.
    first, second = TLECatalog.from_tle_file(path), TLECatalog().from_tle_file(file_path=path)
    assert not set(first.keys()) & set(second.keys())
    assert first.get_by_norad_id(25544).name in {name_line(k)[1] for k in range(3)}


def test_a_byte_order_mark_is_skipped_and_a_final_carriage_return_removed(tmp_path):
    # Line 2 stops before its checksum, which is not read; a failure below shows that the CR is removed.
    path = tmp_path / "bom.tle"
    path.write_bytes(b"\xef\xbb\xbfISS (ZARYA)\r\n" + ISS[0].encode() + b"\r\n" + ISS[1][:68].encode() + b"\r")
    catalog = TLECatalog.from_tle_file(str(path))
    (tle,) = [catalog[key] for key in catalog.keys()]
    assert tle.name == "ISS (ZARYA)"
    assert compared(tle.lines) == compared(ISS)


BAD_CLASS = ISS[0][:7] + "X" + ISS[0][8:]
BAD_TYPE = ISS[0][:62] + "5" + ISS[0][63:]
BAD_COLUMN = ISS[1][:52] + "xx" + ISS[1][54:]
TWO = ISS[0] + "\n" + ISS[1] + "\n"
THREE = "ISS\n" + TWO

FAILURES = [
    # (contents, the failure text with {} for the path)
    (b"", "Invalid TLE format in {}"),
    (b"\n", "Incomplete TLE set at line 1 in {}"),
    (ISS[0].encode(), "Incomplete TLE set at line 1 in {}"),
    (("ISS\n\n" + ISS[1]).encode(), "Invalid TLE format in {}"),
    ((TWO + ISS[0]).encode(), "Incomplete TLE set at line 3 in {}"),
    ((THREE + "ISS\n").encode(), "Incomplete TLE set at line 4 in {}"),
    ((THREE + "ISS\n" + ISS[0] + "\n").encode(), "Incomplete TLE set at line 4 in {}"),
    ((THREE + "\n").encode(), "Incomplete TLE set at line 4 in {}"),
    (THREE.encode() + b"IS\xffS\n" + TWO.encode(), "Line 4 of {} is not UTF-8"),
    (THREE.encode() + b"ISS\n" + ISS[0].encode() + b"\xc3\n" + ISS[1].encode(), "Line 5 of {} is not UTF-8"),
    ((THREE + "ISS\n" + BAD_CLASS + "\n" + ISS[1]).encode(), "Line 4 of {}: Invalid TLE classification: X"),
    ((TWO + BAD_TYPE + "\n" + ISS[1]).encode(), "Line 3 of {}: Invalid KeplerianType value: 5"),
    ((TWO + ISS[0] + "\n" + BAD_COLUMN).encode(),
     "Line 3 of {}: TleLinesToArray: line 2: bad mean motion in columns 53-63"),
    # A CR kept at the end of the last line would stand in column 68, the revolution number's last.
    (("ISS\r\n" + ISS[0] + "\r\n" + ISS[1][:67] + "\r").encode(),
     "Line 1 of {}: TleLinesToArray: line 2: ends at column 67, inside the revolution number in columns 64-68"),
    ((TWO + ISS[0] + "\n" + ISS[1][:56]).encode(),
     "Line 3 of {}: TleLinesToArray: line 2: ends at column 56, inside the mean motion in columns 53-63"),
    ((THREE + "ISS\n" + ISS[0][:32] + "-" + ISS[0][33:] + "\n" + ISS[1]).encode(),
     "Line 4 of {}: TleLinesToArray: line 1: column 33 is not blank"),
    # Read up to the NUL, line 1 would end inside the epoch; the file's line is named.
    ((THREE + "ISS\n" + ISS[0][:30] + "\0" + ISS[0][31:] + "\n" + ISS[1]).encode(), "Line 5 of {} contains a NUL byte"),
    # The first set lacks a line, or its two lines were joined into one: the next set's line 1 comes second, the
    # file is read as sets of three lines, and the element line standing as a name line is refused.
    ("\n".join([DEEP_SPACE[0], *README_SET]).encode(),
     "Line 1 of {}: the name line is an element line 1: a set lacks a line"),
    ("\n".join([DEEP_SPACE[1], *README_SET]).encode(),
     "Line 1 of {}: the name line is an element line 2: a set lacks a line"),
    ("\n".join([DEEP_SPACE[0] + DEEP_SPACE[1], *README_SET]).encode(),
     "Line 1 of {}: the name line is an element line 1: a set lacks a line"),
]


@pytest.mark.parametrize("contents,text", FAILURES)
def test_a_file_that_cannot_be_used_whole_is_refused(tmp_path, contents, text):
    path = tmp_path / "bad.tle"
    path.write_bytes(contents)
    with pytest.raises(ValueError) as raised:
        TLECatalog.from_tle_file(str(path))
    assert type(raised.value) is ValueError
    assert raised.value.args == (text.format(str(path)),)


def test_only_regular_files_are_opened(tmp_path):
    missing = str(tmp_path / "missing.tle")
    with pytest.raises(ValueError, match="^Unable to open file " + re.escape(missing) + ": No such file"):
        TLECatalog.from_tle_file(missing)
    for path in (str(tmp_path), "/dev/null"):
        with pytest.raises(ValueError) as raised:
            TLECatalog.from_tle_file(path)
        assert raised.value.args == ("Unable to open file %s: not a regular file" % path,)
    # The path does not end at a NUL: the file before it is not read in its place.
    nul = write_catalogue(tmp_path / "sets.tle", [ISS], False, "\n", True) + "\0.bak"
    with pytest.raises(ValueError) as raised:
        TLECatalog.from_tle_file(nul)
    assert raised.value.args == ("Unable to open file %s: the path contains a NUL byte" % nul,)


def test_a_read_error_is_not_taken_for_the_end_of_the_file():
    with pytest.raises(ValueError) as raised:
        TLECatalog.from_tle_file("/proc/self/mem")
    assert raised.value.args == ("Unable to read file /proc/self/mem: Input/output error",)


# A child interpreter loading a file it writes, that prints its failure (or set count), then the bytes by which its
# resident memory grew over the load (those the loaded sets hold), the bytes by which its peak rose above both
# that and the peak before the load, and the bytes the load read.
LOAD_IN_A_CHILD = """
    import resource
    from orvantis.catalogs import TLECatalog
    def resident():
        return int(open("/proc/self/statm").read().split()[1]) * resource.getpagesize()
    def peak():
        return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    def read():
        return int(dict(line.split(": ") for line in open("/proc/self/io").read().splitlines())["rchar"])
    path = {path!r}
    with open(path, "wb") as f:
        for chunk in {chunks}:
            f.write(chunk)
    before, peak_before, read_before = resident(), peak(), read()
    try:
        print(TLECatalog.from_tle_file(path).count)
    except ValueError as error:
        print(error)
    read_after = read()
    print(resident() - before, peak() - max(resident(), peak_before), read_after - read_before)
"""


def test_a_load_holds_little_beyond_its_sets(run_python, tmp_path):
    # 50,000 sets of 7.7 MB: read whole with a view a line and the sets kept twice, the load took 13 MB more.
    path = tmp_path / "sets.tle"
    sets = "(('SAT %06d\\n%s\\n%s\\n' % (k, {0!r}, {1!r})).encode() for k in range(50000))".format(*ISS)
    process = run_python(LOAD_IN_A_CHILD.format(path=str(path), chunks=sets))
    count, sizes = process.stdout.splitlines()
    held, beyond, _ = map(int, sizes.split())
    assert count == "50000"
    assert held < 50000 * 2500  # 1.9 kB a set measured: its record, the library's entries and the map's
    assert beyond < 8 << 20


# 64 MB of blank lines (once taken whole with a view a line, 1.1 GB), and 64 MB without a line end (once gathered
# whole, a peak of twice that).
BLANK_LINES = "[bytes(1 << 20).replace(bytes(1), bytes([10]))] * 64"
NO_LINE_END = "[b'N' * (1 << 20)] * 64"


@pytest.mark.parametrize("head,tail,text", [
    ("", BLANK_LINES, "Invalid TLE format in {path}"),
    (THREE + "N\n" + BAD_CLASS + "\n" + ISS[1] + "\n", BLANK_LINES, "Line 4 of {path}: Invalid TLE classification: X"),
    ("", NO_LINE_END, "Line 1 of {path} is longer than 65536 bytes"),
    (THREE, NO_LINE_END, "Line 4 of {path} is longer than 65536 bytes"),
])
def test_a_large_file_that_is_no_catalogue_fails_at_its_first_fault(run_python, tmp_path, head, tail, text):
    path = tmp_path / "large.tle"
    chunks = "[{0!r}] + {1}".format(head.encode(), tail)
    process = run_python(LOAD_IN_A_CHILD.format(path=str(path), chunks=chunks))
    failure, sizes = process.stdout.splitlines()
    held, beyond, read = map(int, sizes.split())
    assert failure == text.format(path=path)
    assert held + beyond < 8 << 20
    assert read < 1 << 20  # the first fault ends the read


def test_a_fifo_is_refused_without_waiting_for_a_writer(run_python, tmp_path):
    # In a child interpreter, so that a regression fails on its timeout rather than hanging the suite.
    process = run_python(f"""
        import os
        from orvantis.catalogs import TLECatalog
        fifo = {str(tmp_path / "fifo")!r}
        os.mkfifo(fifo)
        try:
            TLECatalog.from_tle_file(fifo)
        except ValueError as error:
            print(error)
    """)
    assert process.stdout == "Unable to open file %s: not a regular file\n" % (tmp_path / "fifo")


def test_a_new_catalog_is_empty():
    catalog = TLECatalog()
    assert catalog.count == 0
    assert catalog.name is None
    assert catalog.keys() == []
    plot = catalog.get_plot_data()
    assert plot.satellite_id == "TLE Catalog"
    assert plot.epochs == [] and plot.latitudes == [] and plot.radii == [] and plot.perigee_radii == []


def test_the_store_keeps_one_set_per_id():
    catalog = TLECatalog()
    tle = TLE.from_lines(*ISS)
    catalog.add(tle)
    for got in (catalog[tle.id], catalog.get(tle.id)):
        assert got.id == tle.id
        assert got.epoch == tle.epoch
        assert (got.semi_major_axis, got.eccentricity, got.mean_anomaly) == (
            tle.semi_major_axis, tle.eccentricity, tle.mean_anomaly)
    other = TLE.from_lines(*GOOD[0])
    catalog.add(other)
    assert catalog.count == 2
    # A set under a stored id replaces the stored one.
    first_r = TLE.from_elements(tle.get_keplerian_state_at_epoch(tle.epoch), name="R", norad_id=1)
    second_r = TLE.from_elements(tle.get_keplerian_state_at_epoch(tle.epoch), name="R", norad_id=2)
    catalog.add(first_r)
    catalog.add(second_r)
    assert catalog.count == 3
    assert catalog["R"].norad_id == 2
    assert sorted(catalog.keys()) == sorted([tle.id, other.id, "R"])
    catalog.remove(tle.id)
    assert catalog.get(tle.id) is None
    assert catalog.remove("absent") is None
    assert catalog.count == 2
    catalog.name = "kept"
    assert catalog.clear() is None
    assert (catalog.count, catalog.keys(), catalog.name) == (0, [], "kept")


def test_absent_keys():
    catalog = TLECatalog()
    catalog.add(TLE.from_lines(*ISS))
    with pytest.raises(KeyError) as raised:
        catalog["no such id"]
    assert raised.value.args == ("Invalid key: no such id",)
    assert catalog.get("no such id") is None
    assert catalog.get_by_norad_id(1) is None
    assert catalog.count == 1


def test_a_set_handed_out_outlives_its_catalog():
    catalog = TLECatalog()
    tle = TLE.from_lines(*ISS)
    catalog.add(tle)
    got = catalog[tle.id]
    del catalog, tle
    state = got.get_state_at_epoch(got.epoch)
    assert 6300.0 < math.hypot(state.position.x, state.position.y, state.position.z) < 6900.0


def test_norad_search_gives_one_of_the_sets_of_that_number(tmp_path):
    catalog = TLECatalog.from_tle_file(write_catalogue(tmp_path / "history.tle", [ISS] * 4 + GOOD[:2], True,
                                                       "\n", True))
    found = catalog.get_by_norad_id(25544)
    assert found.id in catalog.keys() and found.norad_id == 25544
    assert found.name in {name_line(k)[1] for k in range(4)}
    assert catalog.get_by_norad_id(norad_id=int(GOOD[1][0][2:7])).name == name_line(5)[1]
    with pytest.raises(OverflowError):
        catalog.get_by_norad_id(2 ** 31)
    with pytest.raises(TypeError, match="norad_id"):
        catalog.get_by_norad_id(25544.0)


def test_name_and_count_attributes():
    catalog = TLECatalog()
    catalog.name = "abc"
    assert catalog.name == "abc"
    with pytest.raises(TypeError, match="name"):
        catalog.name = None
    with pytest.raises(AttributeError, match="^can't delete attribute$"):
        del catalog.name
    assert catalog.name == "abc"
    with pytest.raises(AttributeError):
        catalog.count = 3


def test_arguments_that_do_not_convert():
    catalog = TLECatalog()
    for call, name in [(lambda: catalog.add("not a TLE"), "tle"), (lambda: catalog.get(5), "satellite_id"),
                       (lambda: catalog.remove(None), "satellite_id"), (lambda: catalog[5], "satellite_id"),
                       (lambda: TLECatalog.from_tle_file(b"/tmp/x.tle"), "file_path")]:
        with pytest.raises(TypeError, match="'%s'" % name):
            call()
    assert catalog.count == 0
    with pytest.raises(TypeError):
        catalog.add(tle=TLE.from_lines(*ISS), extra=1)
    catalog.add(tle=TLE.from_lines(*ISS))
    assert catalog.count == 1


def test_signatures_and_documentation():
    assert TLECatalog.__text_signature__ == "()"
    signatures = {"add": "($self, tle)", "get": "($self, satellite_id)", "keys": "($self)",
                  "remove": "($self, satellite_id)", "clear": "($self)", "get_by_norad_id": "($self, norad_id)",
                  "from_tle_file": "(file_path)", "get_plot_data": "($self)"}
    for name, signature in signatures.items():
        assert getattr(TLECatalog, name).__text_signature__ == signature
    assert TLECatalog.get_by_norad_id.__doc__ == "Get a TLE by its NORAD catalog number (e.g., 25544 for ISS)"
    with pytest.raises(TypeError):
        type("Sub", (TLECatalog,), {})


def test_plot_data_has_one_point_per_set_from_its_mean_elements(tmp_path):
    path = write_catalogue(tmp_path / "plot.tle", GOOD, True, "\n", True)
    catalog = TLECatalog.from_tle_file(path)
    plot = catalog.get_plot_data()
    assert plot.satellite_id == path
    sets = [catalog[key] for key in catalog.keys()]  # the map's order
    assert len(plot.epochs) == len(plot.radii) == len(sets)
    for k, tle in enumerate(sets):
        a, e = tle.semi_major_axis, tle.eccentricity
        assert plot.epochs[k] == tle.epoch.to_iso()
        assert (plot.semi_major_axes[k], plot.eccentricities[k], plot.inclinations[k], plot.raans[k]) == (
            a, e, tle.inclination, tle.raan)
        assert plot.apogee_radii[k] == a * (e + 1.0)
        assert plot.perigee_radii[k] == a * (1.0 - e)
        # The radius of the two-body orbit at the stored mean anomaly, from Kepler's equation.
        m = math.radians(tle.mean_anomaly)
        big_e = m
        for _ in range(100):
            big_e -= (big_e - e * math.sin(big_e) - m) / (1.0 - e * math.cos(big_e))
        assert plot.radii[k] == pytest.approx(a * (1.0 - e * math.cos(big_e)), rel=1e-10)
        assert abs(plot.latitudes[k]) <= min(tle.inclination, 180.0 - tle.inclination) + 0.2
        assert -180.0 <= plot.longitudes[k] <= 360.0


def test_the_internal_failure_class_is_not_raised_for_a_malformed_file(tmp_path):
    # Every line of the set mangled in turn, column by column: always ValueError, never the internal class.
    for row in range(3):
        for column in range(0, 69, 3):
            lines = ["ISS", ISS[0], ISS[1]]
            lines[row] = lines[row][:column] + "#" + lines[row][column + 1:]
            path = tmp_path / "mangled.tle"
            path.write_text("\n".join(lines))
            try:
                TLECatalog.from_tle_file(str(path))
            except ValueError:
                pass
            except orvantis.InternalError as error:  # pragma: no cover
                pytest.fail("internal failure for row %d column %d: %s" % (row, column, error))
