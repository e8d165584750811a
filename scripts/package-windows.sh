#!/usr/bin/env bash
# Makes build/package-windows/quarnel-VERSION-windows-x86_64.zip: quarnel.exe
# and quarnel-pack.exe, quarnel.dll with its import library and the static
# library, the headers, the compiler's runtime DLLs the programs and the
# DLL need, README.md and LICENSE. Cross-built with mingw-w64 from a
# release build with warnings as errors; then each program is run from the
# unpacked zip under wine with no other folder on its path, so a missing
# DLL fails here.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# Given the folder of such a build (scripts/test.sh gives build/windows,
# the one its tests ran on), it packs that build and uses its wine prefix.
dir=build/package-windows
rm -rf "$dir"
build=${1:-}
prefix=$PWD/$dir/wine-prefix
if [ -n "$build" ]; then
  [ -d "$build/wine-prefix" ] && prefix=$(cd "$build/wine-prefix" && pwd)
else
  build=$dir/build
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARNEL_WERROR=ON \
    -DQUARNEL_BUILD_TESTS=OFF -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake >/dev/null
fi
cmake --build "$build"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=quarnel-$version-windows-x86_64
stage=$dir/$name
cmake --install "$build" --prefix "$stage" >/dev/null
# The Python module loads the Linux library, and bash completion has no
# place on Windows.
rm -rf "$stage/lib/python3" "$stage/share/bash-completion"
# The runtime of the POSIX-threads compilers: C++, unwinding, threads.
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
cp "$runtime/libstdc++-6.dll" "$runtime/libgcc_s_seh-1.dll" \
  /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$stage/bin/"
cp README.md LICENSE "$stage/"
(cd "$dir" && zip -q -r -X "$name.zip" "$name")
# Listed once: grep -q leaves a pipe as soon as it matches, and under
# pipefail the lister's SIGPIPE then fails the check on a slow machine.
listing=$(unzip -Z1 "$dir/$name.zip")
printf '%s\n' "$listing" | sed 's/^/  /'
for part in bin/quarnel.exe bin/quarnel-pack.exe bin/quarnel.dll lib/libquarnel.dll.a \
  lib/libquarnel.a include/quarnel/quarnel.h README.md LICENSE; do
  grep -qx "$name/$part" <<<"$listing" || {
    echo "package-windows.sh: $part is missing from the zip" >&2
    exit 1
  }
done

# Every program and DLL in the zip finds the DLLs it imports in bin/ or in
# the system.
check=$dir/check
mkdir -p "$check"
(cd "$check" && unzip -q "../$name.zip")
export WINEDEBUG=-all WINEPREFIX=$prefix
wineboot --init >/dev/null 2>&1
bin=$check/$name/bin
printf 'a small file\n' >"$check/in.txt"
wine "$bin/quarnel-pack.exe" create "$check/in.qn" "$check/in.txt"
wine "$bin/quarnel-pack.exe" extract -c "$check/in.qn" | cmp - "$check/in.txt"
printf 'n\nq\n' | wine "$bin/quarnel.exe" "$check/in.qn" >/dev/null
echo "$dir/$name.zip"
