#!/usr/bin/env bash
# The Debian symbols file of libquarnel1 (packaging/debian/symbols) lists
# exactly the symbols the shared library exports, each with its version
# node, and a package version no later than the project's: a symbol added
# or removed without the file, or a version from the future, fails here.
set -euo pipefail
library=$1
symbols=$2
version=$3

soname=$(objdump -p "$library" | awk '$1 == "SONAME" { print $2 }')
read -r first_soname first_package first_minver <"$symbols"
expected_header="$soname libquarnel${soname##*.so.} #MINVER#"
if [ "$first_soname $first_package $first_minver" != "$expected_header" ]; then
  echo "first line is '$first_soname $first_package $first_minver', not '$expected_header'" >&2
  exit 1
fi

# nm names the version node itself without @; the file writes it as NODE@NODE.
exported=$(nm -D --defined-only --with-symbol-versions "$library" |
  awk '{ name = $3; sub(/@@/, "@", name); if (name !~ /@/) name = name "@" name; print name }' |
  LC_ALL=C sort)
# Lines after the first: "* Field: value" meta-information, then one
# " name@NODE version" per symbol.
entries=$(tail -n +2 "$symbols" | grep -v '^\* ')
listed=$(awk '{ print $1 }' <<<"$entries" | LC_ALL=C sort)
if [ "$exported" != "$listed" ]; then
  echo "exported (<) and listed in $symbols (>) differ:" >&2
  diff <(echo "$exported") <(echo "$listed") >&2 || true
  exit 1
fi

while read -r name since rest; do
  if [ -z "$since" ] || [ -n "$rest" ]; then
    echo "malformed line for $name" >&2
    exit 1
  fi
  if ! dpkg --compare-versions "$since" le "$version"; then
    echo "$name: version $since is later than the project's $version" >&2
    exit 1
  fi
done <<<"$entries"
