#!/bin/sh
# Installs what is missing, builds and runs every test.
#   scripts/test.sh              plain build in build/
#   scripts/test.sh --sanitize   AddressSanitizer (leaks checked) + UBSan build in build-sanitize/
#   scripts/test.sh --thread     ThreadSanitizer build in build-tsan/, running the tests of the
#                                code that starts threads
# Warnings are errors here; a plain cmake build (a user's, the package's) keeps them warnings.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh

sanitizers="$(pwd)/scripts/sanitizers"
build=build
extra=""
only=""
case "${1:-}" in
  --sanitize)
    build=build-sanitize
    extra="-DVORQ_SANITIZE=ON -DVORQ_BENCH=OFF"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export LSAN_OPTIONS="suppressions=$sanitizers/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ;;
  --thread)
    build=build-tsan
    extra="-DVORQ_SANITIZE_THREAD=ON -DVORQ_BENCH=OFF"
    # A forked child that starts a thread before it execs (a server started by a test) stays alive.
    export TSAN_OPTIONS="suppressions=$sanitizers/tsan.supp:halt_on_error=1:second_deadlock_stack=1:die_after_fork=0"
    # Connection threads, the thread pools, the threaded digest, the download thread.
    only="^(vorq_platform_core_test|vorq_platform_core_signals_test|vorq_platform_ipc_test|vorq_platform_daemon_test|vorq_update_(authenticity|installer|service|download|job)_test)\."
    ;;
  "") ;;
  *) echo "usage: $0 [--sanitize | --thread]" >&2; exit 2 ;;
esac

# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORQ_WERROR=ON $extra
cmake --build "$build"
if [ -n "$only" ]; then
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -R "$only"
else
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
fi
