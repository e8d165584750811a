#!/usr/bin/env bash
# Runs a Windows program under wine for ctest. Now and then wine's own
# process fails as it exits, in the host's dynamic loader ("Inconsistency
# detected by ld.so"), after the program has finished: such a run is made
# again, at most twice, and said so. Any other failure is the program's and
# is passed on as it is. The output of the attempt that counts is the one
# shown.
set -u
wine=$1
shift
attempts=0
dir=$(mktemp -d) || exit 125
trap 'rm -rf "$dir"' EXIT
while :; do
  attempts=$((attempts + 1))
  "$wine" "$@" >"$dir/out" 2>"$dir/err"
  status=$?
  if [ "$status" -ne 0 ] && [ "$attempts" -lt 3 ] &&
    grep -q '^Inconsistency detected by ld\.so' "$dir/err"; then
    echo "wine-run: wine failed in the host's loader as it exited (status $status); running again" >&2
    continue
  fi
  cat "$dir/out"
  cat "$dir/err" >&2
  exit "$status"
done
