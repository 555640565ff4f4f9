# The README's commands. Every target installs what is missing first. The builds are the presets of
# CMakePresets.json; `make test` is what CI runs, with warnings as errors everywhere.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps build test test-plain test-asan test-tsan test-release run package package-check bench \
	fuzz clean

deps:
	@scripts/install-deps

build: deps
	cmake --preset dev $(CMAKE_FLAGS)
	cmake --build --preset dev -j $(JOBS)

test-plain: build
	ctest --preset dev -j $(JOBS)

test-asan: deps
	cmake --preset asan $(CMAKE_FLAGS)
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# Under ThreadSanitizer, only the suite's tests labelled "threads" are built and run: the job path,
# the batch engine, the memory budget, the scanner and the tool's --scan reader.
test-tsan: deps
	cmake --preset tsan $(CMAKE_FLAGS)
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

# The build users make, held to warnings as errors here, with the packages' flags: its package tests
# run lintian and hardening-check on what it packages.
test-release: deps
	cmake --preset release -DFENRIK_WERROR=ON -DFENRIK_DISTRIBUTION_FLAGS=ON $(CMAKE_FLAGS)
	cmake --build --preset release -j $(JOBS)
	ctest --preset release -j $(JOBS)

test: test-plain test-asan test-tsan test-release

run: build
	@scripts/run

# The Debian packages fenrik-batch and fenrik (build-package/*.deb) from a hardened Release build of
# their own; their library dependencies are read off the binaries.
package: deps
	JOBS=$(JOBS) scripts/package $(CMAKE_FLAGS)

# The packages checked as a distribution would: lintian, hardening-check, and fenrik-batch alone
# installed into a minimal Debian root (debootstrap), counting what it pulls in.
package-check: package
	scripts/package-check build-package

bench: deps
	@scripts/install-deps scripts/bench-packages.txt
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DFENRIK_BENCH=ON $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS) --target benchmarks
	@scripts/bench build-bench

# Each fuzz target for FUZZ_SECONDS (default 60), seeded from tests/data, keeping what it finds in
# .fuzz/.
fuzz: deps
	cmake --preset fuzz $(CMAKE_FLAGS)
	cmake --build --preset fuzz -j $(JOBS)
	@scripts/fuzz build-fuzz

clean:
	rm -rf build build-asan build-tsan build-release build-bench build-fuzz build-package
