#!/usr/bin/env bash
# Builds and runs every test: the release build with warnings as errors, its
# install used from C, CMake, pkg-config and Python, the Debian packages
# checked by lintian (no error, no warning), the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded run of
# every fuzz target from its corpus.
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
echo "== fuzz smoke (${FUZZ_SECONDS:-60}s per target)"
# Every registered fuzz target, built with clang and libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, fuzzed from its corpus.
CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEL_SANITIZE=ON \
  -DQUARNEL_BUILD_FUZZERS=ON -DQUARNEL_BUILD_TESTS=OFF >/dev/null
cmake --build build/fuzz
FUZZ_SECONDS=${FUZZ_SECONDS:-60} ctest --test-dir build/fuzz -L fuzz-smoke --no-tests=error \
  --output-on-failure -j "$(nproc)"
