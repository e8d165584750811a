#!/usr/bin/env bash
# A Windows program linked with the static library exports nothing: the
# static library's objects are compiled without the DLL's export marks.
set -euo pipefail
program=$1
objdump=$2

exported=$("$objdump" -p "$program" |
  awk '/^\[Ordinal\/Name Pointer\] Table/ { listing = 1; next }
    listing && NF == 0 { listing = 0 }
    listing { print $NF }')
if [ -n "$exported" ]; then
  echo "$program exports:" >&2
  echo "$exported" >&2
  exit 1
fi
