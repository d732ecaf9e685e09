# Thin wrapper around CMake. `make run` and `make test` install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
PKGS := build-essential cmake pkg-config libgtkmm-3.0-dev libgtest-dev libgmock-dev \
        libbenchmark-dev xvfb xauth x11-utils imagemagick clang-format ser2net

.PHONY: all deps configure build test run format bench clean

all: build

deps:
	@scripts/install-deps.sh $(PKGS)

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS) -- --no-print-directory

test: build
	@scripts/with-display.sh ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

run: build
	@scripts/run.sh $(BUILD)

bench: build
	@scripts/bench.sh $(BUILD)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
