#!/bin/sh
# Builds the Debian package from the install rules into build-package/ (warnings stay warnings,
# as on an administrator's machine) and checks it with lintian, which fails on an error. The
# desktop entry must pass desktop-file-validate without a word, and the purge of postrm is run
# against a temporary root (as root).
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
report=$(desktop-file-validate packaging/ordaview.desktop 2>&1) || { echo "$report"; exit 1; }
[ -z "$report" ] || { echo "$report"; exit 1; }
status=0
sh packaging/debian/postrm_test.sh || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || exit 1
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORQ_BENCH=OFF -DBUILD_TESTING=OFF
cmake --build build-package --target VorqUpdateService VorqUpdateClient ordaview ordaview-engine-process vorq-sign
(cd build-package && cpack -G DEB)
deb="build-package/vorq-suite_$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-package/CMakeCache.txt)_$(dpkg --print-architecture).deb"
ls "$deb"
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb"
fi
