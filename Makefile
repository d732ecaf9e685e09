# Thin wrapper around CMake. `make run` and `make test` install what is missing first.
# `make run` builds only the two programs it runs; `make build` and `make test` build everything.
BUILD ?= build
JOBS ?= $(shell nproc)
PKGS := build-essential cmake pkg-config libgtkmm-3.0-dev libgtest-dev libgmock-dev \
        libbenchmark-dev xvfb xauth x11-utils imagemagick clang-format \
        libcli11-dev nlohmann-json3-dev \
        librsvg2-bin desktop-file-utils appstream man-db dpkg-dev file
PREFIX ?= /usr/local

.PHONY: all deps configure build test run format bench clean install package

all: build

deps:
	@scripts/install-deps.sh $(PKGS)

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS) -- --no-print-directory

test: build
	@scripts/with-display.sh scripts/test.sh $(BUILD) -j$(JOBS)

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

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
