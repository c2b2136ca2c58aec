#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (vornax-cif's import target too,
# which needs gemmi) and runs every target for the given seconds, then prints
# the executions each one made. VORNAX_FUZZ_JOBS=N runs N targets at a time;
# -j N (or VORNAX_JOBS=N) builds N at a time (by default as many as the CPUs
# this shell may use).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=20
buildjobs=${VORNAX_JOBS:-$(nproc)}
while [ $# -gt 0 ]; do
  case "$1" in
    -j) buildjobs=${2:?-j needs a number}; shift ;;
    -j*) buildjobs=${1#-j} ;;
    *[!0-9]* | '') echo "usage: bash scripts/fuzz.sh [SECONDS] [-j N]" >&2; exit 2 ;;
    *) seconds=$1 ;;
  esac
  shift
done
case "$buildjobs" in
  '' | *[!0-9]* | 0) echo "fuzz.sh: the job count must be a whole number of at least 1, not '$buildjobs'" >&2; exit 2 ;;
esac
jobs=${VORNAX_FUZZ_JOBS:-1}
VORNAX_NEED_CLANG=1 bash scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORNAX_FUZZ=ON -DVORNAX_TESTS=OFF -DVORNAX_CIF=ON
cmake --build build-fuzz -j "$buildjobs"

runone() {
  local name=$1
  local corpus="build-fuzz/corpus-$name"
  mkdir -p "$corpus"
  [ -d "fuzz/seeds/$name" ] && cp -n fuzz/seeds/"$name"/* "$corpus"/ 2>/dev/null || true
  # A checkpoint holds the generator's 625 numbers (6 kB) besides its structures.
  local maxlen=4096
  [ "$name" = fuzz_checkpoint ] && maxlen=32768
  (cd build-fuzz && "./$name" -max_total_time="$seconds" -max_len="$maxlen" -timeout=10 "corpus-$name" \
    >"fuzz-$name.log" 2>&1) || { echo "== $name FAILED (build-fuzz/fuzz-$name.log)"; tail -30 "build-fuzz/fuzz-$name.log"; return 1; }
}

targets=()
for target in build-fuzz/fuzz_*; do
  [ -x "$target" ] && [ -f "$target" ] && targets+=("$(basename "$target")")
done
status=0
running=0
for name in "${targets[@]}"; do
  echo "== $name for ${seconds}s"
  runone "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
echo "== executions per target"
for name in "${targets[@]}"; do
  printf '%-20s %s\n' "$name" "$(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "build-fuzz/fuzz-$name.log" || echo 'no summary')"
done
exit "$status"
