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
  # examples/library is a CMake project built against the installed library.
  [ -n "$(ls "$example"*.inp 2>/dev/null)" ] || continue
  name=$(basename "$example")
  cp -r "$example" "build/examples/$name"
  for inp in "build/examples/$name"/*.inp; do
    echo "== $name: $(basename "$inp")"
    (cd "build/examples/$name" && "$root/build/vornax" "$(basename "$inp")" 2>"$(basename "$inp" .inp).log")
    tail -1 "build/examples/$name/$(basename "$inp" .inp).log"
  done
done
# A sweep file beside the command files runs as a sweep on this machine
# (its tasks in a folder of their own), and its results are collected.
for toml in build/examples/*/*.toml; do
  [ -f "$toml" ] || continue
  echo "== $(basename "$(dirname "$toml")"): $(basename "$toml")"
  (cd "$(dirname "$toml")" && VORNAX="$root/build/vornax" "$root/scripts/vornax-sweep" run "$(basename "$toml")" --local)
  (cd "$(dirname "$toml")" && "$root/scripts/vornax-sweep" collect "$(basename "$toml")")
done
# Pictures of every RDF report and run log, when matplotlib is there. g(r)
# is normalised by the structure the report was made from: the output
# structure when the run writes one, else its input.
if /usr/bin/python3 -c 'import matplotlib' 2>/dev/null; then
  for inp in build/examples/*/*.inp; do
    dir=$(dirname "$inp")
    read -r rdfname logname structure < <(awk '
      { w = tolower($1) }
      w == "input" || w == "output" { block = w }
      w == "/input" || w == "/output" { block = "" }
      block == "input" && w == "structure" { input = $2 }
      block == "output" && w == "structure" { output = $2 }
      block == "output" && w == "rdfname" { rdf = tolower($2) }
      block == "output" && w == "logname" { lg = $2 }
      END { print (rdf ? rdf : "-"), (lg ? lg : "-"), (output ? output : (input ? input : "-")) }' "$inp")
    if [ "$rdfname" != - ] && [ -f "$dir/$rdfname.total.rdf" ]; then
      scripts/vornax-plot rdf "$dir/$rdfname"
      [ "$structure" != - ] && [ -f "$dir/$structure" ] && scripts/vornax-plot rdf "$dir/$rdfname" --gr --cif "$dir/$structure" --run "$inp"
    fi
    if [ "$logname" != - ] && [ -f "$dir/$logname" ]; then
      scripts/vornax-plot log "$dir/$logname"
    fi
  done
  # The cell of every run with volume trials, all logs of a folder in one picture.
  for dir in build/examples/*/; do
    logs=()
    for inp in "$dir"*.inp; do
      lg=$(awk '{ w = tolower($1) }
        w == "option" || w == "output" { block = w }
        w == "/option" || w == "/output" { block = "" }
        block == "option" && w == "mcvolume" { volume = 1 }
        block == "output" && w == "logname" { lg = $2 }
        END { if (volume && lg) print lg }' "$inp")
      [ -n "$lg" ] && [ -f "$dir$lg" ] && logs+=("$dir$lg")
    done
    [ ${#logs[@]} -gt 0 ] && scripts/vornax-plot volume "${logs[@]}" -o "${dir}volume.png"
  done
fi
if /usr/bin/python3 -c 'import matplotlib' 2>/dev/null; then
  for toml in build/examples/*/*.toml; do
    [ -f "$toml" ] || continue
    (cd "$(dirname "$toml")" && "$root/scripts/vornax-sweep" collect "$(basename "$toml")" --plot final_energy,acceptance)
    # An isotherm: each component's loading and the cell's volume against the pressure.
    if grep -q '^mcguestpressure' "$toml"; then
      (cd "$(dirname "$toml")" && csv=$(ls -d */results.csv | head -1) &&
        loadings=$(head -1 "$csv" | tr , '\n' | grep -E '^loading_[a-z0-9]+$' | paste -sd, -) &&
        "$root/scripts/vornax-sweep" collect "$(basename "$toml")" --plot "$loadings,volume_mean" --x mcguestpressure)
    fi
  done
fi
echo "Outputs, logs and pictures are in build/examples/."
