#!/usr/bin/env bash
# The installed library as its users meet it, in a temporary prefix: either
# `cmake --install` of a build (run_install_test.sh BUILD_DIR) or the Debian
# packages unpacked (run_install_test.sh --debs DEB...). Then the README's C
# example is built with find_package(quarnel) and with pkg-config, a C++
# program on the C++ interface, and the README's Python example runs through
# ctypes. Each must build and round-trip a section; find_package must refuse
# major version 2.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
readme="$here/../../README.md"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "$1" = "--debs" ]; then
  shift
  for deb in "$@"; do
    dpkg-deb -x "$deb" "$work/root"
  done
  prefix="$work/root/usr"
else
  prefix="$work/prefix"
  cmake --install "$1" --prefix "$prefix" >/dev/null
fi
libdir=$(dirname "$(find "$prefix" -name libquarnel.so.1 -print -quit)")

python3 "$here/readme_code.py" "$readme" c >"$work/round_trip.c"
python3 "$here/readme_code.py" "$readme" python >"$work/round_trip.py"

echo "-- find_package(quarnel 1 CONFIG)"
cmake -S "$here/cmake_consumer" -B "$work/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DROUND_TRIP_SOURCE="$work/round_trip.c" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/round_trip" | grep -F ": the same"
"$work/cmake/cpp_round_trip"
"$work/cmake/static_round_trip" | grep -F ": the same"
if cmake -S "$here/cmake_consumer" -B "$work/cmake2" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DROUND_TRIP_SOURCE="$work/round_trip.c" -DQUARNEL_WANTED_VERSION=2 >/dev/null 2>&1; then
  echo "find_package(quarnel 2) accepted version 1" >&2
  exit 1
fi

echo "-- pkg-config --cflags --libs quarnel"
flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs quarnel)
# shellcheck disable=SC2086
cc -std=c99 -Wall -Wextra -Werror "$work/round_trip.c" $flags -o "$work/pc_round_trip"
LD_LIBRARY_PATH="$libdir" "$work/pc_round_trip" | grep -F ": the same"

echo "-- Python ctypes"
LD_LIBRARY_PATH="$libdir" python3 "$work/round_trip.py" | grep -F "cut short: truncated"
