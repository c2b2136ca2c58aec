#!/usr/bin/env bash
# scripts/library-check.sh BUILD: installs BUILD (a finished build of VORNAX)
# into a temporary prefix, configures and builds examples/library against the
# installed CMake package alone, runs it on the ZIF-8 crystal with the ZIF-8
# potentials and checks that it prints the energy vornax itself reports on
# the same input ("Starting energy: ").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
# Only the install is on the search path: the consumer cannot see the sources.
cmake -S "$root/examples/library" -B "$work/consumer" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/consumer" >"$work/build.log" || { cat "$work/build.log"; exit 1; }
mkdir "$work/run"
cp "$root/examples/zif8/ZIF-8.cif" "$root/examples/zif8-mc/zif8.pot" "$root/tests/library/zif8-energy.inp" "$work/run/"
cd "$work/run"
"$work/prefix/bin/vornax" zif8-energy.inp 2>vornax.log
want=$(sed -n 's/^Starting energy: //p' vornax.log)
"$work/consumer/vornax-energy" ZIF-8.cif zif8.pot >energy.out 2>energy.log
got=$(sed -n 's/.* energy \([^ ]*\) kJ\/mol$/\1/p' energy.out)
echo "vornax: $want; library consumer: $(cat energy.out)"
[ -n "$want" ] && [ "$got" = "$want" ] || { echo "FAIL: the consumer's energy differs from vornax's" >&2; exit 1; }
echo "library consumer OK"
