"""Module initialisation and the worker pool, each in a fresh interpreter."""

import os

import pytest


def test_default_pool_size_and_refused_resize(run_python):
    process = run_python("""
        import os
        import orvantis
        from orvantis import _orvantis as m
        size = m.get_thread_count()
        assert size == min(len(os.sched_getaffinity(0)), 65535), size
        try:
            m.set_thread_count(4)
        except orvantis.InternalError as e:
            print("refused:", e)
        else:
            raise AssertionError("resize accepted")
        assert m.get_thread_count() == size
    """)
    assert "refused: The worker pool already exists" in process.stdout
    # The internal failure is reported with its source location.
    assert "internal failure at" in process.stderr and "pool.cpp" in process.stderr


def test_set_thread_count_by_keyword(run_python):
    run_python("""
        from orvantis import _orvantis as m
        assert m.set_thread_count(count=2) is None
        assert m.get_thread_count() == 2
    """)


def test_set_thread_count_zero_means_default(run_python):
    run_python("""
        import os
        from orvantis import _orvantis as m
        m.set_thread_count(0)
        assert m.get_thread_count() == len(os.sched_getaffinity(0))
    """)


def test_set_thread_count_argument_errors(run_python):
    run_python("""
        from orvantis import _orvantis as m
        try:
            m.set_thread_count(-1)
        except OverflowError:
            pass
        else:
            raise AssertionError
        try:
            m.set_thread_count(2.5)
        except TypeError as e:
            assert str(e) == "argument 'count': 'float' object cannot be interpreted as an integer", e
            assert isinstance(e.__cause__, TypeError)
        else:
            raise AssertionError
        # Neither call created the pool.
        m.set_thread_count(3)
        assert m.get_thread_count() == 3
    """)


def test_second_initialisation_raises_import_error(run_python):
    process = run_python("""
        import ctypes
        import orvantis._orvantis as m
        library = ctypes.PyDLL(m.__file__)
        library.PyInit__orvantis.restype = ctypes.py_object
        try:
            library.PyInit__orvantis()
        except ImportError as e:
            print("ImportError:", e)
        import sys
        assert sys.modules["orvantis._orvantis"] is m
        assert m.__all__[-1] == "set_thread_count" and len(m.__all__) == 10
    """)
    assert "may only be initialized once per interpreter process" in process.stdout


def _load_as_register_bindings():
    return """
        import glob, importlib.machinery, importlib.util, os, sys
        package = importlib.util.find_spec("orvantis").submodule_search_locations[0]
        path = glob.glob(os.path.join(package, "_orvantis*.so"))[0]
        loader = importlib.machinery.ExtensionFileLoader("register_bindings", path)
        spec = importlib.util.spec_from_file_location("register_bindings", path, loader=loader)
    """


def test_second_entry_point_builds_the_same_module(run_python):
    run_python(_load_as_register_bindings() + """
        module = importlib.util.module_from_spec(spec)
        assert module.__all__[:2] == ["enums", "time"] and len(module.__all__) == 10
        assert sys.modules["orvantis._orvantis.time"] is module.time
    """)


def test_second_entry_point_fails_where_the_first_has_run(run_python):
    process = run_python(_load_as_register_bindings() + """
        import orvantis
        try:
            importlib.util.module_from_spec(spec)
        except orvantis.InternalError as e:
            print("refused:", e)
    """)
    assert "refused: The logging bridge is already installed" in process.stdout


def test_no_worker_thread_at_import(run_python):
    process = run_python("""
        import os
        before = len(os.listdir("/proc/self/task"))
        import orvantis
        print(len(os.listdir("/proc/self/task")) - before)
    """)
    assert process.stdout.strip() == "0"


def test_rejected_time_constants_file_ends_the_process_at_load(run_python, tmp_path, monkeypatch):
    (tmp_path / "time_constants.dat").write_text("ORVANTIS-TIME-CONSTANTS 1\n2017-01-01 thirty-seven\n")
    monkeypatch.setenv("SAAL_ASSET_DIRECTORY", str(tmp_path))
    process = run_python("import orvantis; print('imported')", check=False)
    assert process.returncode != 0
    assert "imported" not in process.stdout
    assert "TConLoadFile: line 2" in process.stderr


@pytest.mark.parametrize("kind, reason", [
    ("fifo", "cannot open '{}': not a regular file."),
    ("directory", "cannot open '{}': not a regular file."),
    ("unreadable", "cannot read '{}': Input/output error."),
])
def test_special_time_constants_file_ends_the_process_at_load(run_python, tmp_path, monkeypatch, kind, reason):
    path = tmp_path / "time_constants.dat"
    if kind == "fifo":
        os.mkfifo(path)  # without a writer: waiting for one would hang the import
    elif kind == "directory":
        path.mkdir()
    else:
        path.symlink_to("/proc/self/mem")  # every read fails
    monkeypatch.setenv("SAAL_ASSET_DIRECTORY", str(tmp_path))
    process = run_python("import orvantis; print('imported')", check=False)
    assert process.returncode != 0
    assert process.stdout == ""
    assert process.stderr.startswith(f"orvantis: cannot load {path}: TConLoadFile: " + reason.format(path) + "\n")


def test_asset_directory_without_files_loads_normally(run_python, tmp_path, monkeypatch):
    monkeypatch.setenv("SAAL_ASSET_DIRECTORY", str(tmp_path))
    assert run_python("import orvantis; print('imported')").stdout.strip() == "imported"
