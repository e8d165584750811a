#!/usr/bin/env bash
# Builds quarnel and runs it on the two-section sample file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target quarnel >/dev/null
exec build/release/examiner/quarnel samples/sample.dat
