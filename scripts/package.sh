#!/bin/sh
# Builds the Debian package from the install rules into build-package/ (warnings stay warnings,
# as on an administrator's machine).
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORQ_BENCH=OFF -DBUILD_TESTING=OFF
cmake --build build-package --target VorqUpdateService VorqUpdateClient ordaview vorq-sign
(cd build-package && cpack -G DEB)
ls build-package/*.deb
