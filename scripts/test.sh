#!/usr/bin/env bash
# Builds and runs every test: the release build with warnings as errors, its
# install used from C, CMake, pkg-config and Python, the Debian packages
# checked by lintian (no error, no warning), the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, quarnel-pack's tests
# under ThreadSanitizer, and a bounded run of every fuzz target from its
# corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DQUARNEL_WERROR=ON "$@" >/dev/null
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
}

echo "== release build"
run_suite build/release -DCMAKE_BUILD_TYPE=Release
echo "== install into a temporary prefix, used as the README shows"
tests/install/run_install_test.sh build/release
echo "== Debian packages, lintian, and the library from them"
scripts/package.sh >build/package.log || { cat build/package.log; exit 1; }
echo "== sanitizer build"
run_suite build/sanitize -DCMAKE_BUILD_TYPE=Debug -DQUARNEL_SANITIZE=ON
echo "== thread sanitizer build (quarnel-pack tests)"
# quarnel-pack under ThreadSanitizer: its tests run the tool at -T 1, 2 and
# 8 (and one per core) on inputs that travel in many batches, so a data race
# between its threads shows as a report on standard error and exit status
# 66, which the byte-for-byte comparisons fail on. The tests that interrupt
# a run with a signal are left to the builds above: ThreadSanitizer defers
# an asynchronous signal to its own safe points, and a program waiting in a
# read may never reach one.
cmake -S . -B build/tsan -G Ninja -DQUARNEL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUARNEL_SANITIZE_THREAD=ON >/dev/null
cmake --build build/tsan --target pack_tests pack_e2e_tests
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1} ctest --test-dir build/tsan -L pack \
  -E '^(Signals/)?(Interrupted|Killed)\.' --no-tests=error --output-on-failure -j "$(nproc)"
echo "== fuzz smoke (${FUZZ_SECONDS:-60}s per target)"
# Every registered fuzz target, built with clang and libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, fuzzed from its corpus.
CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEL_SANITIZE=ON \
  -DQUARNEL_BUILD_FUZZERS=ON -DQUARNEL_BUILD_TESTS=OFF >/dev/null
cmake --build build/fuzz
FUZZ_SECONDS=${FUZZ_SECONDS:-60} ctest --test-dir build/fuzz -L fuzz-smoke --no-tests=error \
  --output-on-failure -j "$(nproc)"
