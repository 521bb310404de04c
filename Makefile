# SPDX-License-Identifier: GPL-3.0-or-later
#
# Tarnu Mail: build, run, test and package. The build itself is CMake's; this file only strings
# the steps together and makes sure the Debian packages each step needs are installed first
# (scripts/install-deps.sh); make install never installs any.

BUILD ?= build
ASAN_BUILD ?= build-asan
DEB_BUILD ?= build-deb
REPRODUCIBLE_BUILD ?= build-reproducible
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs: FUZZ_SECONDS for `make fuzz`, FUZZ_SMOKE_SECONDS in `make test`.
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 5
# Fuzz targets run side by side: half the cores, at least one.
FUZZ_JOBS ?= $(shell n=$$(( $$(nproc) / 2 )); [ $$n -lt 1 ] && n=1; echo $$n)
JOBS ?= $(shell nproc)
# The end-to-end tests each run their own display, bus and program; a few run side by side.
E2E_JOBS ?= $(shell n=$$(( $$(nproc) / 2 )); [ $$n -lt 1 ] && n=1; [ $$n -gt 6 ] && n=6; echo $$n)
PYTEST ?= /usr/bin/python3 -m pytest
SOURCES = $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps build run test unit-test asan-test e2e-test fuzz-build fuzz fuzz-smoke format \
	format-check install deb check-reproducible clean

all: build

deps:
	@scripts/install-deps.sh test

# The build with the tests, which make test and the end-to-end tests use.
build: deps
	$(CONFIGURE) -DTARNU_TESTS=ON
	cmake --build $(BUILD) -j$(JOBS)

# Running needs neither GoogleTest nor the test tools: only the program and the demo web client.
run:
	@scripts/install-deps.sh run
	$(CONFIGURE) -DTARNU_TESTS=OFF -DTARNU_DEMO_SERVER=ON
	cmake --build $(BUILD) -j$(JOBS)
	scripts/run-demo.sh $(BUILD)

test: build format-check unit-test asan-test fuzz-smoke e2e-test

unit-test:
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

asan-test: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTARNU_SANITIZE=ON -DTARNU_UNIT_TESTS_ONLY=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS) --target tarnu-unit-tests
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(ASAN_BUILD)/tarnu-unit-tests

# The fuzz targets of the core's rules, built with clang's libFuzzer and sanitizers.
fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNU_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j$(JOBS)

fuzz: fuzz-build
	scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

fuzz-smoke: fuzz-build
	scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS) $(FUZZ_JOBS)

e2e-test:
	TARNU_BUILD_DIR=$(abspath $(BUILD)) $(PYTEST) -q -n $(E2E_JOBS) tests/e2e $(E2E_ARGS)

format:
	clang-format -i $(SOURCES)

format-check:
	clang-format --dry-run --Werror $(SOURCES)

# Installs the program as last configured (a first configuration leaves the tests out). It never
# installs packages: a missing library stops the configuration with CMake's message instead.
install:
	@test -f $(BUILD)/CMakeCache.txt || $(CONFIGURE) -DTARNU_TESTS=OFF
	cmake --build $(BUILD) -j$(JOBS)
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# The Debian packages, built from debian/ as a distribution builds them (dpkg-buildpackage, from a
# copy of the tree in $(DEB_BUILD)/tarnu-mail-<version>): the source package and the binary one,
# then checked by lintian, which fails on any error or warning.
deb:
	@scripts/install-deps.sh deb
	scripts/build-deb.sh $(DEB_BUILD) --jobs-try=$(JOBS)
	lintian --info --fail-on error,warning $(DEB_BUILD)/tarnu-mail_*.changes

# Builds the binary packages twice, in two folders of different paths and with another time zone
# and umask, and compares them byte for byte.
check-reproducible:
	@scripts/install-deps.sh deb
	scripts/check-reproducible.sh $(REPRODUCIBLE_BUILD) $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(DEB_BUILD) $(FUZZ_BUILD) $(REPRODUCIBLE_BUILD)
