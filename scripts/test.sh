#!/usr/bin/env bash
# Builds VORNAX and runs every test. With --sanitize, builds with
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan instead.
# -j N (or VORNAX_JOBS=N) builds and tests N at a time; by default as many as
# the CPUs this shell may use (nproc: its CPU set).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
flags=(-DCMAKE_BUILD_TYPE=Release -DVORNAX_TESTS=ON)
jobs=${VORNAX_JOBS:-$(nproc)}
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize)
      dir=build-asan
      flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNAX_SANITIZE=ON -DVORNAX_TESTS=ON)
      ;;
    -j) jobs=${2:?-j needs a number}; shift ;;
    -j*) jobs=${1#-j} ;;
    *) echo "usage: bash scripts/test.sh [--sanitize] [-j N]" >&2; exit 2 ;;
  esac
  shift
done
case "$jobs" in
  '' | *[!0-9]* | 0) echo "test.sh: the job count must be a whole number of at least 1, not '$jobs'" >&2; exit 2 ;;
esac
bash scripts/setup.sh
cmake -S . -B "$dir" -G Ninja "${flags[@]}"
cmake --build "$dir" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
