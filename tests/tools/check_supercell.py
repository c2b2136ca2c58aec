"""Checks a supercell written by vornax-cif against gemmi, for the tests.

  check_supercell.py IN.cif OUT.cif NA NB NC

gemmi reads both files. The supercell's cell must be the input's with a, b, c
times NA, NB, NC and the same angles; its atoms, in order, must be every atom
of the input (element and cartesian position, by gemmi's own
orthogonalisation of the input cell) for each copy (i, j, k), k fastest, up
to a lattice vector of the supercell. Prints "ok ATOMS" or the faults, one a
line, and exits 1 on a fault.
"""
import sys

import gemmi


def main(inp, out, na, nb, nc):
    small = gemmi.read_small_structure(inp)
    big = gemmi.read_small_structure(out)
    faults = []
    want = (small.cell.a * na, small.cell.b * nb, small.cell.c * nc,
            small.cell.alpha, small.cell.beta, small.cell.gamma)
    got = (big.cell.a, big.cell.b, big.cell.c, big.cell.alpha, big.cell.beta, big.cell.gamma)
    for w, g, name in zip(want, got, ("a", "b", "c", "alpha", "beta", "gamma")):
        if abs(w - g) > 1e-6:
            faults.append("cell %s is %.10g, not %.10g" % (name, g, w))
    expected = []
    for i in range(na):
        for j in range(nb):
            for k in range(nc):
                for site in small.sites:
                    f = site.fract
                    shifted = gemmi.Fractional(f.x % 1.0 + i, f.y % 1.0 + j, f.z % 1.0 + k)
                    expected.append((site.element.name, small.cell.orthogonalize(shifted)))
    if len(expected) != len(big.sites):
        faults.append("%d atoms, not %d" % (len(big.sites), len(expected)))
    for n, (site, (element, position)) in enumerate(zip(big.sites, expected)):
        if site.element.name != element:
            faults.append("atom %d is %s, not %s" % (n + 1, site.element.name, element))
        d = big.cell.fractionalize(position) - site.fract
        d = gemmi.Fractional(d.x - round(d.x), d.y - round(d.y), d.z - round(d.z))
        off = big.cell.orthogonalize(d).length()
        if off > 1e-5:
            faults.append("atom %d is %.3g A from its place" % (n + 1, off))
    for fault in faults[:20]:
        print(fault)
    if faults:
        sys.exit(1)
    print("ok %d" % len(big.sites))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
