# Thin wrapper around CMake. `make run` and `make test` install what is missing first.
# `make run` builds only the two programs it runs; `make build` and `make test` build everything.
BUILD ?= build
JOBS ?= $(shell nproc)
PKGS := build-essential cmake pkg-config libgtkmm-3.0-dev libgtest-dev libgmock-dev \
        libbenchmark-dev xvfb xauth x11-utils dbus-daemon at-spi2-core imagemagick clang-format \
        libcli11-dev nlohmann-json3-dev libatspi2.0-dev \
        librsvg2-bin desktop-file-utils appstream man-db dpkg-dev file ser2net \
        shared-mime-info libglib2.0-bin lintian
PREFIX ?= /usr/local

# make check: the whole suite again, built with AddressSanitizer and UBSan into its own folder.
CHECK_BUILD ?= build-check
# Full stacks on allocation, so a leak is matched against the toolkit's suppressions by where it
# really comes from; a leak, an overflow or undefined behaviour fails the test that hits it.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:strict_string_checks=1:detect_stack_use_after_return=1 \
        LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# make fuzz: every fuzz target under clang's libFuzzer for FUZZ_SECONDS each, FUZZ_JOBS at a time.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
FUZZ_PKGS := clang libclang-rt-14-dev llvm

.PHONY: all deps configure build test check fuzz run format bench clean install package screenshots

all: build

deps:
	@scripts/install-deps.sh $(PKGS)

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS) -- --no-print-directory

test: build
	@scripts/with-display.sh scripts/test.sh $(BUILD) -j$(JOBS)

check: deps
	@cmake -S . -B $(CHECK_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELLIQ_SANITIZE=ON >/dev/null
	@cmake --build $(CHECK_BUILD) -j$(JOBS) -- --no-print-directory
	@$(SANITIZER_ENV) scripts/with-display.sh scripts/test.sh $(CHECK_BUILD) -j$(JOBS)

fuzz:
	@scripts/install-deps.sh $(PKGS) $(FUZZ_PKGS)
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELLIQ_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz_targets -- --no-print-directory
	@$(SANITIZER_ENV) scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

run: configure
	@cmake --build $(BUILD) -j$(JOBS) --target trelliq_load trelliq-sim -- --no-print-directory
	@scripts/run.sh $(BUILD)

bench: build
	@scripts/bench.sh $(BUILD)

# DESTDIR, when set, is put before PREFIX, as packagers expect.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package (build/trelliq-load_VERSION_ARCH.deb) from the same install rules.
package: build
	@cd $(BUILD) && cpack -G DEB

# Every window on a virtual board, under a private Xvfb, into docs/screenshots/.
screenshots: configure
	@cmake --build $(BUILD) -j$(JOBS) --target screenshots -- --no-print-directory
	@mkdir -p docs/screenshots
	@env -u DISPLAY -u WAYLAND_DISPLAY scripts/with-display.sh $(BUILD)/screenshots docs/screenshots examples/led_counter.ram

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(CHECK_BUILD) $(FUZZ_BUILD)
