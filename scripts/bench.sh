#!/bin/sh
# Builds and runs every benchmark; each prints its figures as FIGURE lines with
# the ratio against its peer measured in the same run.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORQ_BENCH=ON
cmake --build build-bench
status=0
for exe in $(find build-bench/bench -type f -name 'vorq_bench_*' -perm -u+x | sort); do
  echo "== $(basename "$exe")"
  "$exe" || status=1
done
exit $status
