# Thin wrapper: the real build is CMake + Ninja.
BUILD ?= build
BENCH_BUILD ?= build-bench
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench package package-check clean

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	bash scripts/run-sample.sh $(BUILD)

test: build
	bash scripts/fetch-test-data.sh $(BUILD)/test-data
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCVLS_BUILD_BENCH=ON -DCVLS_BUILD_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target bench cvls-run
	$(BENCH_BUILD)/bench/bench
	bash bench/compare-isql.sh $(BENCH_BUILD)

# The Debian package, build/corvalis_<version>_<arch>.deb.
package: build
	cd $(BUILD) && cpack -G DEB

# Builds the package and checks it (file list, desktop entry, man pages,
# lintian) without installing it.
package-check: configure
	JOBS=$(JOBS) bash scripts/check-package.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BENCH_BUILD)
