#!/usr/bin/env bash
# Builds the benchmarks in release mode, runs them and prints the figures
# the README quotes, as ratios with their median and range over repetitions:
# - bench/decoder_bench pinned to one core (BENCH_CPU, default the last),
#   DECODER_REPETITIONS (default 10) repetitions in random interleaving;
# - bench/whole_file_bench: the single-thread runs (quarnel-pack test -T 1,
#   lz4 -t, zstd -t; quarnel-pack extract -c -T 1, lz4 -dc, zstd -dc)
#   pinned to the same core, then test and create at 1 to
#   all threads unpinned, WHOLE_FILE_REPETITIONS (default 5) repetitions;
# - bench/encoder_bench as it is;
# then the peak memory of `quarnel-pack test` on a file of 1 MB of content
# and on one of 724 MB (the whole-file benchmark's input, twice over), and
# of `create --split - -` and `extract -c -` on a streamed 128 MiB and 2 GiB
# payload; then the speed of `scan` on data without sections and on an
# image one third sections.
# Before the figures it prints the machine class they belong to: the
# processor's model, the features the fast decoder's loops depend on, and
# the loop and batch width the decoder picks here (bench/decoder_loop);
# BENCH_CLASS_ONLY=1 stops there, and BENCH_SCAN_ONLY=1 goes from there to
# the scan's speed. The figures differ a lot between classes.
# The JSON results stay in build/bench/results/. Other arguments are passed
# to every benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

dir=build/bench
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARNEL_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$dir"

cpu=${BENCH_CPU:-$(($(nproc) - 1))}
results="$dir/results"
mkdir -p "$results"
run() {
  local out=$1
  shift
  "$@" --benchmark_out="$results/$out.json" --benchmark_out_format=json
}
echo "== machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), pinned core $cpu"
"$dir/bench/decoder_loop"
[ "${BENCH_CLASS_ONLY:-0}" = 1 ] && exit 0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ "${BENCH_SCAN_ONLY:-0}" != 1 ]; then
  echo "== decoder_bench"
  run decoder taskset -c "$cpu" "$dir/bench/decoder_bench" \
    --benchmark_repetitions="${DECODER_REPETITIONS:-10}" \
    --benchmark_enable_random_interleaving=true "$@"
  echo "== whole_file_bench, one thread"
  run whole-single taskset -c "$cpu" "$dir/bench/whole_file_bench" \
    --benchmark_filter='packTest/threads:1/|lz4Test|zstdTest|packExtract|lz4Decompress|zstdDecompress' \
    --benchmark_repetitions="${WHOLE_FILE_REPETITIONS:-5}" \
    --benchmark_enable_random_interleaving=true "$@"
  echo "== whole_file_bench, threads"
  run whole-threads "$dir/bench/whole_file_bench" --benchmark_filter='packTest|packCreate' \
    --benchmark_repetitions="${WHOLE_FILE_REPETITIONS:-5}" \
    --benchmark_enable_random_interleaving=true "$@"
  echo "== encoder_bench"
  "$dir/bench/encoder_bench" "$@"
  echo "== machine after the runs: load average $(cut -d' ' -f1-3 /proc/loadavg)"

  echo "== figures"
  python3 scripts/bench_report.py "$results/decoder.json" "$results/whole-single.json"
  python3 scripts/bench_report.py "$results/whole-threads.json"

  echo "== peak memory of quarnel-pack test (/usr/bin/time -v)"
  inputs="$dir/bench/whole-file-inputs"
  cat "$inputs/sections-real-v2.dat" "$inputs/sections-real-v2.dat" >"$inputs/sections-twice.dat"
  for file in "$inputs/sections-1mb-real-v2.dat" "$inputs/sections-twice.dat"; do
    for threads in 1 "$(nproc)"; do
      peak=$(/usr/bin/time -v "$dir/pack/quarnel-pack" test -T "$threads" "$file" 2>&1 >/dev/null |
        sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p')
      printf '%-28s %10d bytes  -T %-3s peak RSS %6d KB\n' "$(basename "$file")" \
        "$(stat -c %s "$file")" "$threads" "$peak"
    done
  done
  rm -f "$inputs/sections-twice.dat"

  # A payload that is never stored: generated, packed by create --split from
  # standard input to standard output, unpacked by extract -c from standard
  # input, and compared with a second copy of itself. Peak memory should
  # depend on -T, not on the payload's size. STREAM_SIZES overrides the sizes.
  echo "== flat memory: create --split - - | extract -c - (/usr/bin/time -v)"
  payload="$dir/bench/payload_stream"
  peakOf() { sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$1"; }
  wallOf() { sed -n 's/^[[:space:]]*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$1"; }
  for bytes in ${STREAM_SIZES:-134217728 2147483648}; do
    for threads in 4 "$(nproc)"; do
      if "$payload" "$bytes" |
        /usr/bin/time -v -o "$scratch/create" "$dir/pack/quarnel-pack" create --split -T "$threads" - - |
        /usr/bin/time -v -o "$scratch/extract" "$dir/pack/quarnel-pack" extract -c -T "$threads" - |
        cmp -s - <("$payload" "$bytes"); then
        same="exact"
      else
        same="DIFFERS"
      fi
      printf '%11d bytes -T %-3s create peak RSS %6d KB (%s)  extract -c peak RSS %6d KB (%s)  round trip %s\n' \
        "$bytes" "$threads" "$(peakOf "$scratch/create")" "$(wallOf "$scratch/create")" \
        "$(peakOf "$scratch/extract")" "$(wallOf "$scratch/extract")" "$same"
    done
  done
fi

# scan over data that holds no sections (random bytes, the machine's
# programs) and over an image one third sections: SCAN_BYTES (default
# 256 MiB) each, SCAN_REPETITIONS (default 5) runs; -T 1 pinned to the
# benchmark core, -T 8 and -T all cores unpinned. The image's line compares scan with
# test of its sections alone plus scan of the rest.
echo "== scan speed (wall time, median and range of ${SCAN_REPETITIONS:-5} runs)"
scanBytes=${SCAN_BYTES:-268435456}
head -c "$scanBytes" /dev/urandom >"$scratch/random.bin"
find /usr/bin /usr/lib -type f -size +64k -print0 2>/dev/null | xargs -0 cat 2>/dev/null |
  head -c "$scanBytes" >"$scratch/programs.bin" || true
head -c $((scanBytes / 3)) "$scratch/programs.bin" >"$scratch/third.bin"
"$dir/pack/quarnel-pack" create -q --split "$scratch/sections.dat" "$scratch/third.bin"
head -c $((scanBytes / 3)) "$scratch/random.bin" >"$scratch/before.bin"
tail -c $((scanBytes / 3)) "$scratch/random.bin" >"$scratch/after.bin"
cat "$scratch/before.bin" "$scratch/sections.dat" "$scratch/after.bin" >"$scratch/image.bin"
cat "$scratch/before.bin" "$scratch/after.bin" >"$scratch/rest.bin"
# Seconds of each run of the command, one a line.
timesOf() {
  for _ in $(seq "${SCAN_REPETITIONS:-5}"); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    printf '%d.%09d\n' $(((end - start) / 1000000000)) $(((end - start) % 1000000000))
  done
}
# median and range of a list of seconds, as GB/s of the given bytes
rateOf() {
  python3 -c 'import sys, statistics
b = float(sys.argv[1]); t = sorted(float(x) for x in sys.stdin.read().split())
print("%.2f GB/s (%.2f-%.2f)" % (b / statistics.median(t) / 1e9, b / t[-1] / 1e9, b / t[0] / 1e9))' "$1"
}
secondsOf() {
  python3 -c 'import sys, statistics
t = sorted(float(x) for x in sys.stdin.read().split())
print("%.3f s (%.3f-%.3f)" % (statistics.median(t), t[0], t[-1]))'
}
pack="$dir/pack/quarnel-pack"
for input in random programs; do
  file="$scratch/$input.bin"
  bytes=$(stat -c %s "$file")
  printf 'scan -T 1   %-9s %11d bytes  %s\n' "$input" "$bytes" \
    "$(timesOf taskset -c "$cpu" "$pack" scan -T 1 "$file" | rateOf "$bytes")"
  for threads in 8 "$(nproc)"; do
    printf 'scan -T %-3s %-9s %11d bytes  %s\n' "$threads" "$input" "$bytes" \
      "$(timesOf "$pack" scan -T "$threads" "$file" | rateOf "$bytes")"
  done
done
printf 'image one third sections, scan -T 1:       %s\n' \
  "$(timesOf taskset -c "$cpu" "$pack" scan -T 1 "$scratch/image.bin" | secondsOf)"
printf 'its sections alone, test -T 1:             %s\n' \
  "$(timesOf taskset -c "$cpu" "$pack" test -T 1 "$scratch/sections.dat" | secondsOf)"
printf 'the rest alone, scan -T 1:                 %s\n' \
  "$(timesOf taskset -c "$cpu" "$pack" scan -T 1 "$scratch/rest.bin" | secondsOf)"
echo "== load average after the scan runs: $(cut -d' ' -f1-3 /proc/loadavg)"
