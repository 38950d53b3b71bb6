# The two commands of the README: `make run` and `make test`. Both install what is missing first.
# `make build` and `make run` build the program and its page only; `make test` builds every test
# program as well (the target tovika_tests) and runs them all through ctest; `make check` builds
# and runs the unit tests only (the target tovika_check, the label "check").
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: bootstrap configure build build-tests run test check test-win32 fuzz-long package-win32 install clean

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

build-tests: configure
	@cmake --build $(BUILD) -j $(JOBS) --target all tovika_tests

run: build
	@$(BUILD)/tovika

test: build-tests
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

# The fast tier: the core, platform, shell and page unit tests only (tests/CMakeLists.txt).
check: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tovika_check
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L '^(core|platform|shell|check)$$' -LE '^(tsan|xvfb)$$'

test-win32: configure
	@cmake --build $(BUILD) -j $(JOBS) --target win32_tests
	@ctest --test-dir $(BUILD) --output-on-failure -L win32

# Every fuzz target for a million inputs (RUNS=…) under ASan and UBSan; see fuzz/long.sh.
fuzz-long: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tovika_fuzzers
	@JOBS=$(JOBS) fuzz/long.sh $(BUILD)/fuzz/build

# The Windows setup, cross-compiled and packed with NSIS: $(BUILD)/Tovika-<version>-setup.exe.
package-win32: configure
	@cmake --build $(BUILD) -j $(JOBS) --target package-win32

install: build
	@cmake --install $(BUILD)

clean:
	@rm -rf $(BUILD)
