#!/bin/sh
# Formats the C and C++ sources with .clang-format; --check only reports files that differ.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
if [ "${1:-}" = "--check" ]; then
  git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run --Werror
  echo "format: clean"
else
  git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i
fi
