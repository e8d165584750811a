#!/usr/bin/env bash
# The shared library carries its major version in its SONAME and exports
# only the interface: the quarnel_* calls of quarnel.h and the quarnel::
# functions and class members of the C++ headers, all under the QUARNEL_1
# version node.
set -euo pipefail
library=$1
major=$2

soname=$(objdump -p "$library" | awk '$1 == "SONAME" { print $2 }')
if [ "$soname" != "libquarnel.so.$major" ]; then
  echo "SONAME is '$soname', not libquarnel.so.$major" >&2
  exit 1
fi

exports=$(nm -D --defined-only "$library" | awk '{ print $3 }' | c++filt)
stray=$(grep -v -E '^(quarnel_[a-z_]+|quarnel::([A-Z][A-Za-z]+::)?~?[A-Za-z]+\(.*\))@@QUARNEL_1$|^QUARNEL_1$' \
  <<<"$exports" || true)
if [ -n "$stray" ]; then
  echo "exported beyond the interface:" >&2
  echo "$stray" >&2
  exit 1
fi
for call in quarnel_encode_section quarnel_decode_section quarnel_error_name \
  quarnel_version_string quarnel_compress_bound quarnel_compress quarnel_encode_prefix \
  quarnel_decompressed_size quarnel_decompress quarnel_walk quarnel_status_name \
  quarnel_fault_name quarnel_scan; do
  if ! grep -q -x "$call@@QUARNEL_1" <<<"$exports"; then
    echo "$call is not exported" >&2
    exit 1
  fi
done
for function in traceStream assembleStream placeOfBit commandKindName planFaultName \
  checkPlannedCommand literalCountField decodeSections; do
  if ! grep -q -E "^quarnel::$function\(.*\)@@QUARNEL_1$" <<<"$exports"; then
    echo "quarnel::$function is not exported" >&2
    exit 1
  fi
done
