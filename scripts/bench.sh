#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs every one of them, then
# measures the peak memory of `quarnel-pack test` on a file of about 1 MB and
# on one of about 100 MB (the whole-file benchmark's input, twice over).
# Arguments are passed to every benchmark program, e.g.
# --benchmark_repetitions=3.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

dir=build/bench
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARNEL_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$dir"

for program in "$dir"/bench/*_bench; do
  echo "== $(basename "$program")"
  "$program" "$@"
done

echo "== peak memory of quarnel-pack test (/usr/bin/time -v)"
inputs="$dir/bench/whole-file-inputs"
cat "$inputs/sections-v1.dat" "$inputs/sections-v1.dat" >"$inputs/sections-twice.dat"
for file in "$inputs/sections-1mb-v1.dat" "$inputs/sections-twice.dat"; do
  for threads in 1 "$(nproc)"; do
    peak=$(/usr/bin/time -v "$dir/pack/quarnel-pack" test -T "$threads" "$file" 2>&1 >/dev/null |
      sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p')
    printf '%-24s %10d bytes  -T %-3s peak RSS %6d KB\n' "$(basename "$file")" \
      "$(stat -c %s "$file")" "$threads" "$peak"
  done
done
rm -f "$inputs/sections-twice.dat"
