#!/usr/bin/env bash
# quarnel.dll exports exactly what libquarnel.so does: the symbols listed in
# the Debian symbols file (which the Linux build checks against the .so), the
# C calls by the same names and the C++ ones with the same signatures once
# size_t is read as the 64-bit integer each system makes it (unsigned long
# on Linux, unsigned long long on Windows). Nothing of the library's insides
# or of the standard library's templates is exported.
set -euo pipefail
library=$1
objdump=$2
symbols=$3

table=$("$objdump" -p "$library")
name=$(awk '$1 == "Name" && NF == 3 { print $3 }' <<<"$table")
if [ "$name" != "quarnel.dll" ]; then
  echo "the DLL calls itself '$name', not quarnel.dll" >&2
  exit 1
fi

# Both lists demangled, with the Windows spelling of 64-bit integers made
# the Linux one.
exported=$(awk '/^\[Ordinal\/Name Pointer\] Table/ { listing = 1; next }
    listing && NF == 0 { listing = 0 }
    listing { print $NF }' <<<"$table" |
  c++filt | sed -e 's/long long/long/g' -e 's/\([0-9]\)ull\b/\1ul/g' | LC_ALL=C sort)
# The symbols file: " name@NODE version" lines after the header and the
# "* Field: value" lines; the version node itself is an ELF matter.
listed=$(tail -n +2 "$symbols" | grep -v '^\* ' | awk '{ sub(/@.*/, "", $1); print $1 }' |
  grep -v -x 'QUARNEL_[0-9]*' | c++filt | LC_ALL=C sort)
if [ -z "$exported" ]; then
  echo "no export table in $library" >&2
  exit 1
fi
if [ "$exported" != "$listed" ]; then
  echo "exported by $library (<) and by libquarnel.so (>) differ:" >&2
  diff <(echo "$exported") <(echo "$listed") >&2 || true
  exit 1
fi
