"""Reads a CIF with gemmi and prints what it found, for the interoperability test.

Output: "cell a b c alpha beta gamma", then one line per site:
"site label element x y z" (element as gemmi names it, e.g. Zn).
"""
import sys

import gemmi


def main(path):
    st = gemmi.read_small_structure(path)
    c = st.cell
    print("cell %.10g %.10g %.10g %.10g %.10g %.10g" % (c.a, c.b, c.c, c.alpha, c.beta, c.gamma))
    for site in st.sites:
        f = site.fract
        print("site %s %s %.10f %.10f %.10f" % (site.label, site.element.name, f.x, f.y, f.z))


if __name__ == "__main__":
    main(sys.argv[1])
