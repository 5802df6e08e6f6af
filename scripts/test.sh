#!/bin/sh
# Installs what is missing, builds and runs every test.
#   scripts/test.sh              plain build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UBSan build in build-sanitize/
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh

build=build
extra=""
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  extra="-DVORQ_SANITIZE=ON -DVORQ_BENCH=OFF"
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi

# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $extra
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
