#!/usr/bin/env bash
# Makes the Debian packages (quarnel, libquarnel1, libquarnel-dev,
# python3-quarnel) in build/package with `cpack -G DEB`, from a release
# build for /usr with Debian's hardening flags and warnings as errors,
# checks each with lintian (no error and no warning allowed), and uses the
# library and the Python module from the packages unpacked.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

dir=build/package
# The viewer page goes into the quarnel package, under /usr/share/quarnel.
scripts/viewer.sh >/dev/null
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CFLAGS CXXFLAGS LDFLAGS
# A fresh configuration each time, so that the flags above are the ones used.
rm -rf "$dir"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUARNEL_WERROR=ON -DQUARNEL_BUILD_TESTS=OFF -DQUARNEL_DEBIAN_DOCS=ON \
  -DQUARNEL_VIEWER_PAGE="$PWD/build/viewer/quarnel-viewer.html" >/dev/null
cmake --build "$dir"
(cd "$dir" && cpack -G DEB >/dev/null)

status=0
for deb in "$dir"/*.deb; do
  echo "== $(basename "$deb")"
  dpkg-deb --field "$deb" Package Version Section Architecture Multi-Arch Depends
  dpkg-deb --contents "$deb" | awk '{ print "  " $6 ($7 != "" ? " " $7 " " $8 : "") }'
  # --fail-on error,warning: any error or warning fails the run.
  lintian --fail-on error,warning --tag-display-limit 0 "$deb" 2>/dev/null || status=1
done
[ $status -eq 0 ] || exit $status
# The library can be installed for several architectures side by side; the
# Python module is the same for all.
[ "$(dpkg-deb --field "$dir"/libquarnel1_*.deb Multi-Arch)" = same ]
[ "$(dpkg-deb --field "$dir"/python3-quarnel_*.deb Architecture)" = all ]

echo "== the library from the packages"
tests/install/run_install_test.sh --debs "$dir"/*.deb
