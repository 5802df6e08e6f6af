#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
seconds="${FUZZ_SECONDS:-60}"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVORQ_FUZZ=ON -DVORQ_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
found=0
# Every fuzz_* target but the meta-object steps CMake adds beside them.
targets=$(cmake --build build-fuzz --target help | sed -n 's/^\(fuzz_[a-z_]*\): .*/\1/p' | grep -v '_autogen' || true)
for target in $targets; do
  found=1
  cmake --build build-fuzz --target "$target"
  exe=$(find build-fuzz -type f -name "$target" -perm -u+x | head -n 1)
  echo "fuzzing $target for ${seconds}s"
  "$exe" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048
done
[ "$found" -eq 1 ] || echo "no fuzz targets"
