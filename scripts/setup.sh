#!/usr/bin/env bash
# Installs what building and testing VORNAX needs, when it is missing.
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v ninja >/dev/null || need+=(ninja-build)
# The hostile-input tests measure the program's memory with /usr/bin/time.
[ -x /usr/bin/time ] || need+=(time)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
if [ "${VORNAX_NEED_CLANG:-0}" = 1 ]; then
  command -v clang++ >/dev/null || need+=(clang)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-dev)
fi
# gemmi reads our CIF output in the interoperability test.
/usr/bin/python3 -c 'import gemmi' 2>/dev/null || need+=(python3-gemmi)
# vornax-cif is built on gemmi's headers, which include PEGTL and stb without
# depending on their packages.
[ -f /usr/include/gemmi/smcif.hpp ] || need+=(gemmi-dev)
[ -f /usr/include/tao/pegtl.hpp ] || need+=(tao-pegtl-dev)
[ -f /usr/include/stb/stb_sprintf.h ] || need+=(libstb-dev)
# ASE reads the exported CIF and trajectory in the tests; vornax-plot draws with matplotlib.
/usr/bin/python3 -c 'import ase' 2>/dev/null || need+=(python3-ase)
/usr/bin/python3 -c 'import matplotlib' 2>/dev/null || need+=(python3-matplotlib)
# vornax-sweep's tests read the collected table with pandas (and numpy, which it brings).
/usr/bin/python3 -c 'import pandas' 2>/dev/null || need+=(python3-pandas)
# The sweep planner's property-based tests generate their cases with Hypothesis.
/usr/bin/python3 -c 'import hypothesis' 2>/dev/null || need+=(python3-hypothesis)
# Open Babel's UFF parameter file, which a test compares with data/uff-lj.txt.
ls /usr/share/openbabel/*/UFF.prm >/dev/null 2>&1 || need+=(libopenbabel7)
# LAMMPS (Debian's lammps, /usr/bin/lmp) runs beside the guests' and the clusters' moves in tests.
[ -x /usr/bin/lmp ] || need+=(lammps)
# git clones the sources afresh in the install test.
command -v git >/dev/null || need+=(git)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${need[@]}"
fi
