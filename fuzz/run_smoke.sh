#!/usr/bin/env bash
# Fuzzes one target for a bounded time, starting from its committed corpus.
#   run_smoke.sh FUZZER CORPUS ARTIFACTS [DICT]
# Runs FUZZER on a scratch copy of CORPUS, so the committed corpus never
# grows, for FUZZ_SECONDS seconds (default 45). Fails on any crash,
# sanitizer report, leak, out-of-memory or input that runs longer than
# FUZZ_INPUT_TIMEOUT seconds; the input that failed is kept in ARTIFACTS.
# Every input finishes within a second here, so the default of 300 catches
# a hang without ever mistaking a busy or single-core machine for one.
set -euo pipefail

fuzzer=$1
corpus=$2
artifacts=$3
dict=${4:-}
seconds=${FUZZ_SECONDS:-45}
input_timeout=${FUZZ_INPUT_TIMEOUT:-300}
name=$(basename "$fuzzer")

if ! compgen -G "$corpus/*" >/dev/null; then
  echo "$name: no seed corpus in $corpus" >&2
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quarnel-smoke-$name-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -r "$corpus/." "$scratch/corpus"
mkdir -p "$artifacts"

options=(-max_total_time="$seconds" -timeout="$input_timeout" -rss_limit_mb=2048 -malloc_limit_mb=2048
  -detect_leaks=1 -print_final_stats=1 -artifact_prefix="$artifacts/")
[ -n "$dict" ] && options+=(-dict="$dict")

echo "$name: fuzzing for ${seconds}s from $corpus"
status=0
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  "$fuzzer" "${options[@]}" "$scratch/corpus" </dev/null >"$scratch/log" 2>&1 || status=$?

# A report the sanitizers did not turn into a failing exit still fails.
if [ "$status" -ne 0 ] || grep -qE '^==[0-9]+==ERROR|runtime error:|property broken' "$scratch/log"; then
  tail -n 80 "$scratch/log"
  echo "$name: FAILED (exit status $status); failing input kept in $artifacts" >&2
  exit 1
fi
grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$scratch/log" || true
echo "$name: no finding"
