#!/usr/bin/env bash
# Builds and runs every test: the release build with warnings as errors,
# the viewer page (its WebAssembly codec against the tools, and the page in
# headless chromium), the release build's install used from C, CMake,
# pkg-config and Python, the Debian packages checked by lintian (no error,
# no warning), the suite built with clang and
# with the arm64 cross compiler (run under qemu-aarch64), the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, quarnel-pack's
# threads under ThreadSanitizer, a bounded run of every fuzz target from its
# corpus, and the library and programs cross-built for Windows with their
# tests, and the end-to-end tests of the programs, under wine, and the
# Windows zip.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# A test that hangs fails after 20 minutes, naming itself, rather than
# holding the whole run until it is stopped from outside; the slowest test
# takes about a minute on two cores.
ctest() {
  command ctest --timeout "${TEST_TIMEOUT:-1200}" "$@"
}

# Each stage says its name as it starts and its seconds as the next starts.
stage() {
  if [ -n "${stage_name:-}" ]; then
    echo "-- $stage_name: $((SECONDS - stage_start)) s (all so far: $SECONDS s)"
  fi
  stage_name=$1
  stage_start=$SECONDS
  [ -n "$1" ] && echo "== $1"
  return 0
}

run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DQUARNEL_WERROR=ON "$@" >/dev/null
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
}

stage "release build"
run_suite build/release -DCMAKE_BUILD_TYPE=Release
stage "viewer page: the WebAssembly codec against the tools, and the page in a browser"
# The screenshots of the browser test are left in build/viewer/artifacts.
# The two tests run side by side: the browser's mostly waits on the page.
scripts/viewer.sh
python3 tests/viewer/wasm_native_test.py build/release/pack/quarnel-pack build/viewer . &
wasm_native=$!
browser=0
python3 tests/viewer/browser_test.py build/release/pack/quarnel-pack build/viewer/quarnel-viewer.html \
  build/viewer/artifacts || browser=$?
wait "$wasm_native"
[ "$browser" = 0 ]
stage "install into a temporary prefix, used as the README shows"
tests/install/run_install_test.sh build/release
stage "Debian packages, lintian, and the library from them"
scripts/package.sh >build/package.log || { cat build/package.log; exit 1; }
stage "clang build with the link-and-unlink rename (the whole suite)"
# The tree, tests included, under clang's warnings as errors. Output files
# are put in place by link and unlink here, as on systems without renameat2,
# so the output tests (never replace, -f, races) cover that path; the other
# builds use renameat2.
CXX=clang++ CC=clang run_suite build/clang -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DQUARNEL_FORCE_LINK_RENAME=ON
stage "arm64 cross build, its suite under qemu-aarch64"
# Built with Debian's cross compiler and GoogleTest from its sources; ctest
# and the tests that start the tools run them under qemu-aarch64, each test
# program in shards, less the runs qemu cannot host (cmake/cross_gtest.cmake).
cmake -S . -B build/arm64 -G Ninja -DQUARNEL_WERROR=ON -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake >/dev/null
cmake --build build/arm64
ctest --test-dir build/arm64 --no-tests=error --output-on-failure -j "$(nproc)"
# Both machines write the same bytes: a file of sections made from the
# tree's sources, its optimum and its dump, and they unpack to the inputs.
cross=$(mktemp -d)
inputs=(README.md LICENSE codec/*.cpp samples/*)
for machine in x86-64 arm64; do
  pack=build/release/pack/quarnel-pack
  [ "$machine" = arm64 ] && pack=build/arm64/emulated/quarnel-pack
  "$pack" create --split "$cross/$machine.dat" "${inputs[@]}"
  "$pack" optimize -q "$cross/$machine.dat" "$cross/$machine-optimum.dat"
  "$pack" dump - <"$cross/$machine.dat" >"$cross/$machine.dump"
  "$pack" extract -c "$cross/$machine-optimum.dat" | cmp - <(cat "${inputs[@]}")
done
for kind in .dat -optimum.dat .dump; do
  cmp "$cross/x86-64$kind" "$cross/arm64$kind"
done
rm -rf "$cross"
stage "sanitizer build"
# A debug build (assertions on) with the library and programs at -O1, as
# sanitizers are usually run: the end-to-end tests start those programs
# hundreds of times, about a third faster so. The tests' own code stays
# at -O0 (tests/CMakeLists.txt).
run_suite build/sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DQUARNEL_SANITIZE=ON
stage "thread sanitizer build (quarnel-pack's threads)"
# quarnel-pack under ThreadSanitizer: its unit tests, the ordered work
# among them, and the end-to-end tests that run the tool at -T 1, 2 and 8
# (and one per core) on inputs that travel in many batches, so a data race
# between its threads shows as a report on standard error and exit status
# 66, which the byte-for-byte comparisons fail on. The other end-to-end
# tests run a single batch or test what one thread does (wording, progress
# drawing, block sizes, signals); ThreadSanitizer makes them several times
# slower and finds nothing more there.
cmake -S . -B build/tsan -G Ninja -DQUARNEL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUARNEL_SANITIZE_THREAD=ON >/dev/null
cmake --build build/tsan --target pack_tests quarnel-pack
threaded='(^|/)(SameForAnyThreadCount|SplitPayloads|ClosedEarly|Optimize|CreateProgress|SplitProgress'
threaded+='|ScanCommand|ScanMemory|RecoverCommand|Split|Pipelines|RoundTrips|StandardOutput)\.'
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1}
ctest --test-dir build/tsan -L '^pack$' --no-tests=error --output-on-failure -j "$(nproc)"
# The end-to-end tests only start the program, so the release build's test
# program runs the instrumented quarnel-pack (and leaves out its runs under
# an address-space limit, which no sanitizer fits in).
QUARNEL_TEST_PROGRAMS="$PWD/build/tsan/pack" QUARNEL_TEST_PROGRAMS_SANITIZED=1 \
  ctest --test-dir build/release -L '^pack-e2e' -R "$threaded" --no-tests=error \
  --output-on-failure -j "$(nproc)"
unset TSAN_OPTIONS
stage "fuzz smoke (${FUZZ_SECONDS:-20}s per target)"
# Every registered fuzz target, built with clang and libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, fuzzed from its corpus.
CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARNEL_SANITIZE=ON \
  -DQUARNEL_BUILD_FUZZERS=ON -DQUARNEL_BUILD_TESTS=OFF >/dev/null
cmake --build build/fuzz
FUZZ_SECONDS=${FUZZ_SECONDS:-20} ctest --test-dir build/fuzz -L fuzz-smoke --no-tests=error \
  --output-on-failure -j "$(nproc)"
stage "Windows x86-64 (mingw-w64, tests under wine)"
# The library (quarnel.dll and libquarnel.a), both programs and the tests
# that need no POSIX call cross-built with mingw-w64, the tests run under
# wine. The wine prefix is made once, before the tests start side by side
# in it. Then the release build's end-to-end tests run the Windows
# programs (build/windows/launch/), but for those labelled posix-only.
cmake -S . -B build/windows -G Ninja -DQUARNEL_WERROR=ON -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake >/dev/null
cmake --build build/windows
WINEDEBUG=-all WINEPREFIX="$PWD/build/windows/wine-prefix" wineboot --init >/dev/null 2>&1
ctest --test-dir build/windows --no-tests=error --output-on-failure -j "$(nproc)"
# Under load a run of the Windows quarnel-pack under wine was seen, once,
# to end with status 1 and nothing on standard error where the program
# writes two lines (that test passed 44 of 44 times under load after): the
# tests that fail run once more, on their own, after saying so, and must
# pass then.
export QUARNEL_TEST_PROGRAMS="$PWD/build/windows/launch" QUARNEL_TEST_PROGRAMS_SYSTEM=windows
if ! ctest --test-dir build/release -L e2e -LE posix-only --no-tests=error --output-on-failure \
  -j "$(nproc)"; then
  echo "== the Windows programs' end-to-end tests that failed, run once more"
  ctest --test-dir build/release --rerun-failed --output-on-failure
fi
unset QUARNEL_TEST_PROGRAMS QUARNEL_TEST_PROGRAMS_SYSTEM
# The zip of that build, its programs run from it unpacked.
scripts/package-windows.sh build/windows >/dev/null
stage ""
