// Interoperability: a CIF written by vornax is read by gemmi (a crystallography
// library, through Debian's python3-gemmi) with the same cell and, atom by
// atom, the same element and fractional position.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "structfixtures.h"
#include "support/e2e.h"
#include "support/readerreport.h"
#include <vornax/structure/readcif.h>

namespace {

const char* python = "/usr/bin/python3";

// Each test needs Debian's python3-gemmi.
class Gemmi : public testing::Test {
 protected:
  void SetUp() override
  {
    int status = 0;
    runcommand(std::string(python) + " -c 'import gemmi' 2>/dev/null", status);
    ASSERT_EQ(status, 0) << "python3-gemmi is missing: run scripts/setup.sh";
  }

  // What gemmi_read.py prints for the CIF at path.
  static std::string report(const std::string& path, int& status)
  {
    const std::string script = std::string(VORNAX_SOURCE_DIR) + "/tests/structure/gemmi_read.py";
    return runcommand(std::string(python) + " " + script + " " + path, status);
  }
};

// Checks a gemmi_read.py report against the program's atoms, in order: the
// cell line (within absolute + relative * value), then per site its label and
// element, and its position through `position`; as many sites as atoms.
void expectsites(const std::string& report, const std::vector<double>& cell, double relative, double absolute,
                 const std::vector<Atom>& atoms,
                 const std::function<void(const Vector& frac, const Atom& a, const std::string& label)>& position)
{
  std::istringstream lines(report);
  ASSERT_NO_FATAL_FAILURE(expectcellline(lines, cell, relative, absolute));
  std::string word;
  std::size_t n = 0;
  while (lines >> word) {
    ASSERT_EQ(word, "site");
    std::string label, element;
    Vector frac;
    ASSERT_TRUE(lines >> label >> element >> frac.x >> frac.y >> frac.z);
    ASSERT_LT(n, atoms.size());
    const Atom& a = atoms[n];
    EXPECT_EQ(label, a.name + "_" + std::to_string(n + 1));
    EXPECT_EQ(element, capitalised(a.name)) << label;
    position(frac, a, label);
    ++n;
  }
  EXPECT_EQ(n, atoms.size());
}

}  // namespace

TEST_F(Gemmi, ReadsTheWrittenCif)
{
  int status = 0;

  // A skewed cell (60 degrees), a monoclinic one and a cubic one.
  struct Framework {
    const char* file;
    const char* elements;
    const char* bond;
  };
  const Framework frameworks[] = {
      {"p1/HKUST-1-primitive.cif", "cu 1.2 metal\no 0.7\nc 0.7\nh 0.3\n", "cu o\n"},
      {"p1/ZIF-1.cif", "zn 1.2 metal\nn 0.8\nc 0.7\nh 0.3\n", "zn n\n"},
      {"p1/UiO-66.cif", "zr 1.2 metal\no 0.7\nc 0.7\nh 0.3\n", "zr o\n"},
  };
  for (const Framework& f : frameworks) {
    SCOPED_TRACE(f.file);
    const std::string commands = std::string("title\ngemmi\n/title\nelement\n") + f.elements +
                                 "/element\ninput\nstructure in.cif\n/input\nbond\n" + f.bond +
                                 "/bond\noutput\nstructure out.cif\n/output\n";
    RunResult r = runvornax({{"vnx.inp", commands}, {"in.cif", readtextfile(datapath(f.file))}}, {"vnx.inp"});
    ASSERT_EQ(r.status, 0) << r.errtext;

    Structure source;
    {
      CaptureErr quiet;
      ASSERT_TRUE(readcif(quiet.log, source, datapath(f.file)));
    }
    const std::string text = report(r.dir + "/out.cif", status);
    ASSERT_EQ(status, 0) << text;
    ASSERT_NO_FATAL_FAILURE(expectsites(text, source.cell.params, 5e-6, 0.0, source.atoms,
                                        [](const Vector& frac, const Atom& a, const std::string& label) {
                                          EXPECT_NEAR(frac.x, a.frac.x, 1e-8) << label;
                                          EXPECT_NEAR(frac.y, a.frac.y, 1e-8) << label;
                                          EXPECT_NEAR(frac.z, a.frac.z, 1e-8) << label;
                                        }));
  }
}

TEST_F(Gemmi, ReadsAGeneratedCif)
{
  int status = 0;

  // Zinc tetrahedra and imidazolate-like rings in a triclinic cell.
  const std::string commands =
      "element\nzn 1.2 metal\nn 0.7 reactive\nc 0.7\n/element\ninput\nnew cell 21 23 25 85 95 100\n/input\n"
      "bond within 1.6\nn c\nc n c\n/bond\npoly\ntet zn n 2.0\n/poly\n"
      "ligand\nn -1.092 0.355 0\nc 0 1.148 0\nn 1.092 0.355 0\nc 0.675 -0.929 0\nc -0.675 -0.929 0\n/ligand\n"
      "option\nseed 4\ngenerate 10 20\n/option\noutput\nstructure out.cif\n/output\n";
  RunResult r = runvornax({{"vnx.inp", commands}}, {"vnx.inp"});
  ASSERT_EQ(r.status, 0) << r.errtext;

  // The program's own reading of its file is the reference.
  Structure written;
  {
    CaptureErr quiet;
    ASSERT_TRUE(readcif(quiet.log, written, r.dir + "/out.cif"));
  }
  ASSERT_EQ(written.atoms.size(), 150u);
  const std::vector<double> cell = {21, 23, 25, 85, 95, 100};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(written.cell.params[i], cell[i]);

  const std::string text = report(r.dir + "/out.cif", status);
  ASSERT_EQ(status, 0) << text;
  ASSERT_NO_FATAL_FAILURE(expectsites(text, cell, 0.0, 1e-9, written.atoms,
                                      [](const Vector& frac, const Atom& a, const std::string& label) {
                                        // Both read the same 8-decimal text; gemmi may give 1.0 where the
                                        // program wraps to 0.
                                        EXPECT_NEAR(wrapfracdel(frac - a.frac).x, 0.0, 1e-8) << label;
                                        EXPECT_NEAR(wrapfracdel(frac - a.frac).y, 0.0, 1e-8) << label;
                                        EXPECT_NEAR(wrapfracdel(frac - a.frac).z, 0.0, 1e-8) << label;
                                        EXPECT_GE(frac.x, 0.0);
                                        EXPECT_LE(frac.x, 1.0);
                                      }));
}
