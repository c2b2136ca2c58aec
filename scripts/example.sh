#!/usr/bin/env bash
# Builds VORNAX and runs the bundled examples, each in a scratch copy of its
# folder under build/examples, so the sources stay clean.
set -euo pipefail
# A folder's command files run in alphabetical order (byte order, whatever the
# locale), so one may read what an earlier one wrote.
export LC_ALL=C
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target vornax
root=$(pwd)
rm -rf build/examples
mkdir -p build/examples
for example in examples/*/; do
  name=$(basename "$example")
  cp -r "$example" "build/examples/$name"
  for inp in "build/examples/$name"/*.inp; do
    echo "== $name: $(basename "$inp")"
    (cd "build/examples/$name" && "$root/build/vornax" "$(basename "$inp")" 2>"$(basename "$inp" .inp).log")
    tail -1 "build/examples/$name/$(basename "$inp" .inp).log"
  done
done
echo "Outputs and logs are in build/examples/."
