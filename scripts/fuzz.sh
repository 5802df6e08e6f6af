#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time: FUZZ_SECONDS apiece
# (30 by default), each from its seed inputs when there are any: seeds/<target>/ beside the
# target's source, which sits with the code it feeds.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
seconds="${FUZZ_SECONDS:-30}"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVORQ_FUZZ=ON -DVORQ_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Every fuzz_* target but the meta-object steps CMake adds beside them.
targets=$(cmake --build build-fuzz --target help | sed -n 's/^\(fuzz_[a-z_]*\): .*/\1/p' | grep -v '_autogen' || true)
if [ -z "$targets" ]; then
  echo "no fuzz targets"
  exit 0
fi
# shellcheck disable=SC2086
cmake --build build-fuzz --target $targets
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizers/lsan.supp:print_suppressions=0"
for target in $targets; do
  exe=$(find build-fuzz -type f -name "$target" -perm -u+x | head -n 1)
  # New inputs go into a folder of the build tree; the seeds stay as they are.
  corpus="build-fuzz/corpus/$target"
  mkdir -p "$corpus"
  src=$(find platform shared update_common update_service update_client viewer -name "$target.cpp" | head -n 1)
  seeds="$(dirname "$src")/seeds/$target"
  [ -n "$src" ] && [ -d "$seeds" ] || seeds=""
  echo "fuzzing $target for ${seconds}s"
  # shellcheck disable=SC2086
  "$exe" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" $seeds
done
