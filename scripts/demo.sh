#!/bin/sh
# The demo: the whole update sequence on loopback, then the viewer on a local demo shop.
# Windows appear on the user's display, or under a virtual display when there is none.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
demo/update/run.sh build
demo/viewer/run.sh build
