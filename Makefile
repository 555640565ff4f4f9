# The README's commands. Every target installs what is missing first.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
SUPP := $(CURDIR)/tests/sanitizer
export ASAN_OPTIONS ?= detect_leaks=1:abort_on_error=1:strict_string_checks=1:suppressions=$(SUPP)/asan.supp
export LSAN_OPTIONS ?= suppressions=$(SUPP)/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS ?= suppressions=$(SUPP)/tsan.supp:halt_on_error=1:second_deadlock_stack=1

.PHONY: deps build test test-plain test-asan test-tsan run package bench fuzz clean

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

test-plain: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFENRIK_SANITIZE=address,undefined $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# The job path alone, under ThreadSanitizer: the suite's tests labelled "threads".
test-tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENRIK_SANITIZE=thread -DFENRIK_SCAN=OFF -DFENRIK_GUI=OFF $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS)
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -L threads

test: test-plain test-asan test-tsan

run: build
	@scripts/run

# A Debian package of the install (build/fenrik_<version>_<arch>.deb); its library dependencies
# are read off the binaries.
package: build
	cd build && cpack -G DEB

bench: deps
	@scripts/install-deps scripts/bench-packages.txt
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DFENRIK_BENCH=ON $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS) --target benchmarks
	@scripts/bench build-bench

fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DFENRIK_FUZZ=ON -DFENRIK_SANITIZE=fuzzer-no-link,address,undefined -DFENRIK_SCAN=OFF -DFENRIK_GUI=OFF $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	@scripts/fuzz build-fuzz

clean:
	rm -rf build build-asan build-tsan build-bench build-fuzz
