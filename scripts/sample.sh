#!/usr/bin/env bash
# Builds quarnel and quarnel-pack and runs quarnel on the two-section sample
# file.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target quarnel quarnel-pack >/dev/null
echo "built build/release/examiner/quarnel and build/release/pack/quarnel-pack"
exec build/release/examiner/quarnel samples/sample.dat
