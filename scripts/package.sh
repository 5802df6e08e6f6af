#!/bin/sh
# Builds the Debian package from the install rules into build-package/ (warnings stay warnings,
# as on an administrator's machine) and checks it with lintian, which fails on an error.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORQ_BENCH=OFF -DBUILD_TESTING=OFF
cmake --build build-package --target VorqUpdateService VorqUpdateClient ordaview vorq-sign
(cd build-package && cpack -G DEB)
deb="build-package/vorq-suite_$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-package/CMakeCache.txt)_$(dpkg --print-architecture).deb"
ls "$deb"
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb"
fi
