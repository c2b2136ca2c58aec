#!/usr/bin/env bash
# Runs the README's install commands, as they stand in the README, on a fresh
# clone of the committed sources into a temporary prefix, and checks that
# vornax, vornax-cif, vornax-plot, vornax-sweep and the documents are installed and that
# --help exits 0 for every command. Needs what scripts/setup.sh installs.
# -j N (or VORNAX_JOBS=N) builds N at a time (default 8: a shared machine).
set -euo pipefail
jobs=${VORNAX_JOBS:-8}
case "${1:-}" in
  -j) jobs=${2:?-j needs a number} ;;
  -j*) jobs=${1#-j} ;;
  '') ;;
  *) echo "usage: bash scripts/install-test.sh [-j N]" >&2; exit 2 ;;
esac
case "$jobs" in
  '' | *[!0-9]* | 0) echo "install-test: the job count must be a whole number of at least 1, not '$jobs'" >&2; exit 2 ;;
esac
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q "$repo" "$work/src"
# The clone's default branch may be another one: take exactly this HEAD.
git -C "$work/src" fetch -q "$repo" HEAD
git -C "$work/src" checkout -q FETCH_HEAD
prefix="$work/prefix"
# The README's build takes VORNAX_JOBS jobs.
export VORNAX_JOBS="$jobs"
# The commands between the README's install markers, with its prefix
# replaced by the temporary one.
sed -n '/<!-- install commands -->/,/<!-- end of install commands -->/p' "$work/src/README.md" |
  grep -v '^```' | grep -v '^<!--' | sed "s|\"\$HOME/.local\"|\"$prefix\"|g" >"$work/install.sh"
if ! grep -q 'cmake --install' "$work/install.sh"; then
  echo "install-test: no install commands between the README's markers" >&2
  exit 1
fi
echo "== the README's install commands:"
cat "$work/install.sh"
(cd "$work/src" && bash -euo pipefail "$work/install.sh" >"$work/install.log" 2>&1) || {
  tail -30 "$work/install.log"
  exit 1
}
status=0
for command in vornax vornax-cif vornax-plot vornax-sweep; do
  if [ ! -x "$prefix/bin/$command" ]; then
    echo "install-test: $prefix/bin/$command is missing" >&2
    status=1
  elif ! "$prefix/bin/$command" --help >/dev/null; then
    echo "install-test: $command --help did not exit 0" >&2
    status=1
  fi
done
for doc in README.md SOURCES.md docs/README.md docs/reference.md docs/tools.md docs/guide.md; do
  [ -f "$prefix/share/doc/vornax/$doc" ] || { echo "install-test: document $doc is missing" >&2; status=1; }
done
[ "$status" = 0 ] && echo "install-test: vornax, vornax-cif, vornax-plot and the documents installed; --help exits 0"
exit "$status"
