#!/usr/bin/env bash
# Records what build/vornax writes, so a change meant to keep the output can
# be checked byte for byte: scripts/golden.sh DIR, change, scripts/golden.sh
# DIR2, diff -r DIR DIR2. Builds nothing: it runs the program already in build/.
#
# Every folder of examples/ runs as scripts/example.sh runs it, in a scratch
# copy; then every folder of tests/golden/ runs the same way, after the files
# of the example its "base" file names have been copied in beside its own
# command files. Command files run in byte order. Every file of the scratch
# folder ends up in DIR/<folder>/, each run's error stream in <inp>.stderr and
# its exit status in <inp>.status. The clock lines (run start, end and elapsed
# seconds, and the seed of a run that names none) are the only lines that
# change between two runs: they are masked.
set -euo pipefail
export LC_ALL=C
[ $# -eq 1 ] || { echo "usage: $0 OUTDIR" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
exe="$root/build/vornax"
[ -x "$exe" ] || { echo "$0: $exe not built" >&2; exit 2; }
out=$(mkdir -p "$1" && cd "$1" && pwd)
rm -rf "${out:?}"/*
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mask() {
  sed -E -e 's/^(MCRUN start time ).*/\1<time>/' \
         -e 's/^(End MCRUN time:).*/\1<time>/' \
         -e 's/^(Elapsed run time ).*/\1<seconds>/' "$1" >"$1.masked"
  mv "$1.masked" "$1"
}

# Without a SEED option the seed is the clock's second: masked only there.
maskseed() {
  sed -E -e 's/^(Initiating Mersenne Twister with seed ).*/\1<clock>/' "$1" >"$1.masked"
  mv "$1.masked" "$1"
}

runfolder() {  # name, folders whose files are copied in order
  local name=$1; shift
  local dir="$scratch/$name"
  mkdir -p "$dir"
  for src in "$@"; do cp -r "$src"/. "$dir"/; done
  rm -f "$dir/base"
  for inp in "$dir"/*.inp; do
    local base
    base=$(basename "$inp")
    status=0
    (cd "$dir" && "$exe" "$base" 2>"$base.stderr") || status=$?
    echo "$status" >"$dir/$base.status"
    grep -qiE '^[[:space:]]*seed[[:space:]]' "$inp" || maskseed "$dir/$base.stderr"
  done
  for f in "$dir"/*; do [ -f "$f" ] && mask "$f"; done
  cp -r "$dir" "$out/$name"
}

for example in "$root"/examples/*/; do
  [ -n "$(ls "$example"*.inp 2>/dev/null)" ] || continue
  runfolder "$(basename "$example")" "$example"
done
for case in "$root"/tests/golden/*/; do
  [ -d "$case" ] || continue
  name=golden-$(basename "$case")
  if [ -f "$case/base" ]; then
    runfolder "$name" "$root/examples/$(cat "$case/base")" "$case"
  else
    runfolder "$name" "$case"
  fi
done
echo "golden outputs in $out ($(find "$out" -type f | wc -l) files)"
