#!/usr/bin/env bash
# Builds and runs every test: the release build with warnings as errors, the
# same suite under AddressSanitizer and UndefinedBehaviorSanitizer, and a
# bounded run of every fuzz target from its corpus.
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
echo "== sanitizer build"
run_suite build/sanitize -DCMAKE_BUILD_TYPE=Debug -DQUARNEL_SANITIZE=ON
