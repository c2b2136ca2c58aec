#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
VORNAX_NEED_CLANG=1 bash scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORNAX_FUZZ=ON -DVORNAX_TESTS=OFF -DVORNAX_CIF=OFF
cmake --build build-fuzz -j "$(nproc)"
for target in build-fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="build-fuzz/corpus-$name"
  mkdir -p "$corpus"
  [ -d "fuzz/seeds/$name" ] && cp -n fuzz/seeds/"$name"/* "$corpus"/ 2>/dev/null || true
  echo "== $name for ${seconds}s"
  (cd build-fuzz && "./$name" -max_total_time="$seconds" -max_len=4096 -timeout=10 "corpus-$name" 2>&1 | tail -3)
done
