# Thin wrapper: the real build is CMake + Ninja.
BUILD ?= build
BENCH_BUILD ?= build-bench
SANITIZE_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
# Seconds each fuzz target runs in `make fuzz`.
FUZZ_TIME ?= 60
FUZZ_CXX ?= clang++
# ccache, when installed, keeps the second and third build folders cheap.
LAUNCHER := $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# Any sanitizer report fails the test that caused it. Leaks are reported,
# except those the suppressions file names (third-party libraries only). A
# failed allocation returns null as malloc does, so the tests of files too big
# for memory see the program's own report.
SANITIZE_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:allocator_may_return_null=1:suppressions=$(CURDIR)/tests/sanitizers/asan.supp \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
FUZZ_TARGETS = splitter connection-strings settings-reader
# The programs of the tests labelled `threads` (tests/CMakeLists.txt).
TSAN_TARGETS = test_mainwindow test_execution test_cvls-run test_history
# Any data race report fails the test (halt_on_error; in cvls-run too, which
# inherits the options and then exits with TSan's status). The tests start
# servers and psql through QProcess while other threads run: the child only
# execs, so a fork from a threaded process is allowed (die_after_fork=0).
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$(CURDIR)/tests/sanitizers/tsan.supp

.PHONY: all deps configure build run test bench package package-check test-sanitize test-tsan fuzz clean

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
	bash bench/compare-psql.sh $(BENCH_BUILD)
	bash bench/compare-mariadb.sh $(BENCH_BUILD)

# The Debian package, build/corvalis_<version>_<arch>.deb.
package: build
	cd $(BUILD) && cpack -G DEB

# Builds the package and checks it (file list, desktop entry, man pages,
# lintian) without installing it.
package-check: configure
	JOBS=$(JOBS) bash scripts/check-package.sh $(BUILD)

# The whole test suite once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer in its own folder (no benchmarks).
test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCVLS_SANITIZE=ON \
	  -DCVLS_BUILD_BENCH=OFF $(LAUNCHER)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	bash scripts/fetch-test-data.sh $(SANITIZE_BUILD)/test-data
	cd $(SANITIZE_BUILD) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS)

# The tests that run threads (label `threads`), built with ThreadSanitizer
# in their own folder; only their programs are built.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCVLS_TSAN=ON \
	  -DCVLS_BUILD_BENCH=OFF $(LAUNCHER)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TARGETS)
	cd $(TSAN_BUILD) && $(TSAN_ENV) ctest -L threads --output-on-failure -j $(JOBS)

# Each libFuzzer target for FUZZ_TIME seconds from its seed corpus in
# tests/fuzz/<target>/; new inputs and crash reproducers stay in the build folder.
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
	  -DCVLS_BUILD_GUI=OFF -DCVLS_BUILD_TESTS=OFF -DCVLS_BUILD_BENCH=OFF -DCVLS_BUILD_FUZZ=ON $(LAUNCHER)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(foreach t,$(FUZZ_TARGETS),fuzz_$(subst -,_,$(t)))
	set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/artifacts/$$t; \
	  echo "fuzz: $$t for $(FUZZ_TIME) s"; \
	  $(FUZZ_BUILD)/tests/fuzz/fuzz_$$(echo $$t | tr - _) -max_total_time=$(FUZZ_TIME) -timeout=20 \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t/ \
	    $(FUZZ_BUILD)/corpus/$$t tests/fuzz/$$t; \
	done

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
