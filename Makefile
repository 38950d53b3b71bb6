# The two commands of the README: `make run` and `make test`. Both install what is missing first.
# `make build` and `make run` install, configure and build the program and its page only; `make
# test` installs what the tests need as well, builds every test program (the target tovika_tests)
# and runs them all through ctest; `make check` builds and runs the unit tests only (the target
# tovika_check: the core, platform, shell and page unit tests).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: bootstrap bootstrap-tests configure configure-tests build build-tests run test check test-win32 \
	fuzz-long package-deb package-win32 install clean

bootstrap:
	@scripts/bootstrap

bootstrap-tests:
	@scripts/bootstrap --tests

# A build folder is configured once; after that the build itself re-runs CMake when a CMake file
# changed. The program's configuration (TOVIKA_TESTS=OFF) looks for nothing of the tests or of the
# Windows build; the tests' configuration turns them on in the same folder, once.
configure: bootstrap
	@if [ ! -f $(BUILD)/build.ninja ] || [ -n "$(CMAKE_FLAGS)" ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DTOVIKA_TESTS=OFF $(CMAKE_FLAGS) >/dev/null; fi

configure-tests: bootstrap-tests
	@if [ ! -f $(BUILD)/build.ninja ] || [ -n "$(CMAKE_FLAGS)" ] || \
	    ! grep -q '^TOVIKA_TESTS:BOOL=ON$$' $(BUILD)/CMakeCache.txt; then \
	  cmake -S . -B $(BUILD) -G Ninja -DTOVIKA_TESTS=ON $(CMAKE_FLAGS) >/dev/null; fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

build-tests: configure-tests
	@cmake --build $(BUILD) -j $(JOBS) --target all tovika_tests

run: build
	@$(BUILD)/tovika

test: build-tests
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

# The fast tier: the core, platform, shell and page unit tests only (tests/CMakeLists.txt).
check: configure-tests
	@cmake --build $(BUILD) -j $(JOBS) --target tovika_check
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L '^(core|platform|shell|check)$$' -LE '^(tsan|xvfb)$$'

test-win32: configure-tests
	@cmake --build $(BUILD) -j $(JOBS) --target win32_tests
	@ctest --test-dir $(BUILD) --output-on-failure -L win32

# Every fuzz target for a million inputs (RUNS=…) under ASan and UBSan; see fuzz/long.sh.
fuzz-long: configure-tests
	@cmake --build $(BUILD) -j $(JOBS) --target tovika_fuzzers
	@JOBS=$(JOBS) fuzz/long.sh $(BUILD)/fuzz/build

# The Debian package, built with CPack's DEB generator: $(BUILD)/tovika_<version>_amd64.deb.
package-deb: configure
	@cmake --build $(BUILD) -j $(JOBS) --target package-deb

# The Windows setup, cross-compiled and packed with NSIS: $(BUILD)/Tovika-<version>-setup.exe.
package-win32: configure-tests
	@cmake --build $(BUILD) -j $(JOBS) --target package-win32

install: build
	@cmake --install $(BUILD)

clean:
	@rm -rf $(BUILD)
