# make demo: install what is missing, build, run the quickstart.
# make test: the same set-up, then the C++ tests (ctest) and the Python tests (pytest).

PYTHON ?= python3
CPP_BUILD ?= build/cpp
JOBS ?= $(shell nproc)
APT_PACKAGES := g++ make cmake ninja-build liberfa-dev libtbb-dev libeigen3-dev libhwy-dev libgtest-dev
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: demo test install system-deps cpp-test py-test bench clean

demo: install
	$(PYTHON) examples/quickstart.py

test: install cpp-test py-test

system-deps:
	@missing=$$(for p in $(APT_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing $$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

install: system-deps
	$(PYTHON) -m pip install -q ".[test]"

cpp-test: system-deps
	cmake -S . -B $(CPP_BUILD) -G Ninja -DORVANTIS_BUILD_TESTS=ON -DORVANTIS_BUILD_EXTENSION=ON \
	  -DPython_EXECUTABLE=$$(command -v $(PYTHON))
	cmake --build $(CPP_BUILD) -j $(JOBS)
	cd $(CPP_BUILD) && ctest --output-on-failure -j $(JOBS)

py-test:
	$(PYTHON) -m pytest -q

bench: install cpp-test
	@for script in bench/*_throughput.py bench/catalog_load.py; do echo "== $$script"; $(PYTHON) $$script || exit 1; done

clean:
	rm -rf build
