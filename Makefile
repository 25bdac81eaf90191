# make demo: install what is missing, build, run the quickstart.
# make test: the same set-up, then the C++ tests (ctest), the C++ tests of suites named *Threads once more
#            under ThreadSanitizer, and the Python tests (pytest).
#
# PYTHON names the interpreter. One that runs inside a virtual environment is used as it is; any other
# (a system or user-installed python3) makes the project environment .venv, which then runs everything.

PYTHON ?= python3
VENV := .venv
CPP_BUILD ?= build/cpp
TSAN_BUILD ?= build/tsan
JOBS ?= $(shell nproc)
APT_PACKAGES := g++ make cmake ninja-build liberfa-dev libtbb-dev libeigen3-dev libhwy-dev libboost-dev libgtest-dev
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Whether PYTHON runs inside a virtual environment, and whether it is the operating system's own.
PYTHON_KIND := $(shell $(PYTHON) -c 'import sys; print(sys.prefix != sys.base_prefix, sys.base_prefix == "/usr")' \
                 2>/dev/null)
ifeq ($(word 1,$(PYTHON_KIND)),True)
PY := $(PYTHON)
else
PY := $(CURDIR)/$(VENV)/bin/python
endif
# The operating system's interpreter builds the extension with its headers and makes .venv with its venv module.
ifeq ($(word 2,$(PYTHON_KIND)),True)
APT_PACKAGES += python3-dev python3-venv
endif

.PHONY: demo test install venv system-deps cpp-test tsan-test py-test bench clean distclean

# Configures the C++ build in directory $(1) with the tests and the extension, CMake pointed at the same
# interpreter (the embedded-interpreter tests, the sgp4 package's verification cases); $(2): more options.
configure = python=$$($(PY) -c 'import sys; print(sys.executable)') && \
	cmake -S . -B $(1) -G Ninja -DORVANTIS_BUILD_TESTS=ON -DORVANTIS_BUILD_EXTENSION=ON \
	  -DPython_EXECUTABLE=$$python -DPython3_EXECUTABLE=$$python $(2)

demo: install
	$(PY) examples/quickstart.py

test: install cpp-test tsan-test py-test

system-deps:
	@missing=$$(for p in $(APT_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing $$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

# .venv is made anew when the interpreter it was made from changes; the C++ build then looks for Python anew.
venv: system-deps
ifneq ($(PY),$(PYTHON))
	@base=$$($(PYTHON) -c 'import os, sys; print(os.path.realpath(sys.executable))') || exit 1; \
	if [ "$$(cat $(VENV)/made-from 2>/dev/null)" != "$$base" ]; then \
	  echo "Creating $(VENV) with $$base"; \
	  rm -rf $(VENV) $(CPP_BUILD)/CMakeCache.txt $(TSAN_BUILD)/CMakeCache.txt; \
	  $(PYTHON) -m venv $(VENV) && echo "$$base" > $(VENV)/made-from; \
	fi
endif

install: venv
	$(PY) -m pip install -q ".[test]"

cpp-test: install
	$(call configure,$(CPP_BUILD))
	cmake --build $(CPP_BUILD) -j $(JOBS)
	cd $(CPP_BUILD) && ctest --output-on-failure -j $(JOBS)

# Tests of several threads name their suite *Threads (EphemerisThreads, PoolThreads, ...) and join this run
# by that name alone. tests/tsan.supp says what is suppressed in the libraries that are not instrumented; the
# longest history keeps the earlier access of a report, which a suppression may need to match.
tsan-test: install
	$(call configure,$(TSAN_BUILD),-DORVANTIS_TSAN=ON)
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && \
	  TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp history_size=7 second_deadlock_stack=1" \
	  ctest -R Threads --no-tests=error --output-on-failure -j $(JOBS)

py-test:
	$(PY) -m pytest -q

# Every Python script under bench/ is a benchmark, except the modules listed here that only hold shared helpers.
BENCH_HELPERS := bench/element_sets.py
bench: install cpp-test
	@for script in $(filter-out $(BENCH_HELPERS),$(sort $(wildcard bench/*.py))); do \
	  echo "== $$script"; $(PY) $$script || exit 1; \
	done

clean:
	rm -rf build

distclean: clean
	rm -rf $(VENV)
