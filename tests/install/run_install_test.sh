#!/usr/bin/env bash
# The installed library as its users meet it, in a temporary prefix: either
# `cmake --install` of a build (run_install_test.sh BUILD_DIR) or the Debian
# packages unpacked (run_install_test.sh --debs DEB...). Then the README's C
# examples are built with find_package(quarnel) and with pkg-config, a C++
# program on the C++ interface, the README's C++ project, and the README's
# Python examples run with the module installed there (PYTHONPATH) and with
# it pip-installed from python/ into a virtual environment. Each must build
# and round-trip; the 10 MB examples must print exactly the lines the README
# shows under them. find_package must refuse major version 2.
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
python3 "$here/readme_code.py" "$readme" c pack_walk.c >"$work/pack_walk.c"
python3 "$here/readme_code.py" "$readme" python pack_walk.py >"$work/pack_walk.py"
mkdir "$work/cpp_project"
python3 "$here/readme_code.py" "$readme" cmake CMakeLists.txt >"$work/cpp_project/CMakeLists.txt"
python3 "$here/readme_code.py" "$readme" cpp pack_walk.cpp >"$work/cpp_project/pack_walk.cpp"
for example in "c pack_walk.c" "cpp pack_walk.cpp" "python pack_walk.py"; do
  # shellcheck disable=SC2086
  python3 "$here/readme_code.py" --output "$readme" $example >"$work/${example#* }.expected"
done

# Runs an example and compares its whole output with the README's lines
# under it.
expect_readme_output() {
  local name=$1
  shift
  "$@" >"$work/$name.out"
  if ! diff -u "$work/$name.expected" "$work/$name.out"; then
    echo "$name printed other lines than the README shows" >&2
    exit 1
  fi
  echo "$name: as the README shows"
}

echo "-- find_package(quarnel 1 CONFIG)"
cmake -S "$here/cmake_consumer" -B "$work/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" -DROUND_TRIP_SOURCE="$work/round_trip.c" \
  -DPACK_WALK_SOURCE="$work/pack_walk.c" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/round_trip" | grep -F ": the same"
"$work/cmake/cpp_round_trip"
"$work/cmake/static_round_trip" | grep -F ": the same"
expect_readme_output pack_walk.c "$work/cmake/pack_walk"
expect_readme_output pack_walk.c "$work/cmake/static_pack_walk"

echo "-- the README's C++ project"
cmake -S "$work/cpp_project" -B "$work/cpp_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cpp_build" >/dev/null
expect_readme_output pack_walk.cpp "$work/cpp_build/pack_walk"
if cmake -S "$here/cmake_consumer" -B "$work/cmake2" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DROUND_TRIP_SOURCE="$work/round_trip.c" -DPACK_WALK_SOURCE="$work/pack_walk.c" \
  -DQUARNEL_WANTED_VERSION=2 >/dev/null 2>&1; then
  echo "find_package(quarnel 2) accepted version 1" >&2
  exit 1
fi

echo "-- pkg-config --cflags --libs quarnel"
flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs quarnel)
# shellcheck disable=SC2086
cc -std=c99 -Wall -Wextra -Werror "$work/round_trip.c" $flags -o "$work/pc_round_trip"
LD_LIBRARY_PATH="$libdir" "$work/pc_round_trip" | grep -F ": the same"
# shellcheck disable=SC2086
cc -std=c99 -Wall -Wextra -Werror "$work/pack_walk.c" $flags -o "$work/pc_pack_walk"
expect_readme_output pack_walk.c env LD_LIBRARY_PATH="$libdir" "$work/pc_pack_walk"

echo "-- Python module, as installed"
# Debian's python3, whose python3-setuptools and python3-wheel build the
# module offline.
python=$(command -v /usr/bin/python3 || command -v python3)
pydir=$(find "$prefix" -type d -path '*/python3/dist-packages' -print -quit)
run_readme_python() {
  (cd "$work" && "$@" round_trip.py) >"$work/python.out"
  grep -F "100000 lines" "$work/python.out"
  grep -F "cut short: section 1 at offset 0: truncated" "$work/python.out"
  (cd "$work" && expect_readme_output pack_walk.py "$@" pack_walk.py)
}
run_readme_python env PYTHONPATH="$pydir" LD_LIBRARY_PATH="$libdir" "$python"

echo "-- Python module, pip install ./python into a virtual environment"
cp -r "$here/../../python" "$work/python"
rm -rf "$work/python/build" "$work/python"/*.egg-info
"$python" -m venv --system-site-packages "$work/venv"
# No index and no configuration of the machine's: the build uses what the
# venv sees.
env -u PIP_FIND_LINKS -u PIP_INDEX_URL -u PIP_EXTRA_INDEX_URL PIP_CONFIG_FILE=/dev/null \
  "$work/venv/bin/pip" install -q --no-index --no-build-isolation "$work/python"
QUARNEL_LIBRARY="$libdir/libquarnel.so.1" "$work/venv/bin/python" -c \
  'import quarnel, sys; assert quarnel.__file__.startswith(sys.prefix), quarnel.__file__'
run_readme_python env QUARNEL_LIBRARY="$libdir/libquarnel.so.1" "$work/venv/bin/python"
