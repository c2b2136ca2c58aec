"""Reads what vornax-cif export wrote, with ASE and with gemmi, for the tests.

  read_export.py cif FILE   ASE, then gemmi: "cell a b c alpha beta gamma"
                            lines and one "atom SYMBOL x y z" line per atom
                            (fractional), each reader's block opened by a
                            line "reader ase" or "reader gemmi".
  read_export.py xyz FILE   ASE's trajectory: per frame "frame TRIAL N", a
                            cell line and the atom lines.
  read_export.py info FILE  ASE's trajectory: per frame "frame TRIAL FORMULA
                            ENERGY", the energy from atoms.info["mc_energy"]
                            ("none" when absent) with 17 digits.
"""
import sys

import ase.io
import gemmi


def atoms_lines(atoms):
    print("cell %.10g %.10g %.10g %.10g %.10g %.10g" % tuple(atoms.cell.cellpar()))
    for sym, f in zip(atoms.get_chemical_symbols(), atoms.get_scaled_positions(wrap=False)):
        print("atom %s %.10f %.10f %.10f" % (sym, f[0], f[1], f[2]))


def main(mode, path):
    if mode == "cif":
        print("reader ase")
        atoms_lines(ase.io.read(path, format="cif"))
        print("reader gemmi")
        st = gemmi.read_small_structure(path)
        c = st.cell
        print("cell %.10g %.10g %.10g %.10g %.10g %.10g" % (c.a, c.b, c.c, c.alpha, c.beta, c.gamma))
        for site in st.sites:
            f = site.fract
            print("atom %s %.10f %.10f %.10f" % (site.element.name, f.x, f.y, f.z))
    elif mode == "info":
        for atoms in ase.io.read(path, index=":", format="extxyz"):
            energy = atoms.info.get("mc_energy")
            print("frame %d %s %s" % (atoms.info.get("trial", -1), atoms.get_chemical_formula(mode="hill"),
                                      "none" if energy is None else "%.17g" % energy))
    else:
        for atoms in ase.io.read(path, index=":", format="extxyz"):
            print("frame %d %d" % (atoms.info.get("trial", -1), len(atoms)))
            atoms_lines(atoms)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
