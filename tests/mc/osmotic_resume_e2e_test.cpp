// Guests in a framework whose clusters move (single and collective trials)
// and whose cell changes, stopped
// by SIGTERM and resumed from the checkpoint, end as the uninterrupted run
// of the same seed (log with cells and guest counts, closing results,
// frames with guests and cells, frames table): every kind of trial at once,
// with isotropic and with anisotropic volume trials.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "mc/guesttables.h"
#include "support/e2e.h"
#include "support/resumerun.h"

namespace {

namespace fs = std::filesystem;

// Each hydrogen lies 0.01 of the 18 A edge, 0.18 A, from its carbon, well inside the 1.2 A bond
// limit, while the three pairs are several A apart: the cell holds three separate two-atom
// clusters.
const char* cif =
    "data_box\n_cell_length_a 18\n_cell_length_b 18\n_cell_length_c 18\n_cell_angle_alpha 90\n"
    "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n_atom_site_label\n"
    "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nc c1 0.5 0.5 0.5\nh h1 0.51 0.5 0.5\n"
    "c c2 0.1 0.2 0.3\nh h2 0.11 0.2 0.3\nc c3 0.8 0.3 0.6\nh h3 0.81 0.3 0.6\n";
const std::string potentials = ljtable("ch4", "ch4", 1.23, 3.73, 6.0) + ljtable("ch4", "c", 0.6, 3.6, 6.0) +
                               ljtable("n2", "c", 0.3, 3.4, 6.0) + ljtable("n2", "ch4", 0.6, 3.5, 6.0) +
                               ljtable("n2", "n2", 0.3, 3.31, 6.0);

// The mode becomes the last word of the mcvolume line, so it must hold no line break; all else,
// the seed included, is the same for both modes.
std::string commands(const std::string& mode)
{
  return "element\nc 0.5\nh 0.01\n/element\ninput\nstructure box.cif\n/input\nbond within 1.2\nc c h\n/bond\noption\nseed 5\nmct 300\n"
         "mcrun 400000\nmcsmall 0.5\ncollective 0.3 0.5\nlog 1000\nmcfreq 100000\ncheckpoint 2000\nmcvolume 10 0.05 0.5 " +
         mode +
         "\nmcguest methane.guest 3\nmcguest nitrogen.guest 2\nmcguestpot guests.pot\n"
         "mcguestmoves 1 1 1 0.2 0.2\n/option\noutput\nmcname run\nlogname run.log\n/output\n";
}

// Gives the new directory's path, or an empty string if it cannot be made, which the caller has to
// check.
std::string makerun(const std::string& text)
{
  // mkdtemp overwrites the X's in place, so afterwards pattern is the real path.
  std::string pattern = (fs::temp_directory_path() / "vornax-osmotic-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return "";
  // Each stream is a temporary, closed at the end of its statement, so the files are complete
  // before a run reads them.
  std::ofstream(pattern + "/vnx.inp") << text;
  std::ofstream(pattern + "/box.cif") << cif;
  std::ofstream(pattern + "/guests.pot") << potentials;
  std::ofstream(pattern + "/methane.guest") << methaneguest;
  std::ofstream(pattern + "/nitrogen.guest") << nitrogenguest;
  return pattern;
}

}  // namespace

TEST(OsmoticResume, StoppedAndResumedGivesTheUninterruptedRun)
{
  // Each mode gets its own pair of directories with identical input; whole is the reference,
  // parted the one interrupted.
  for (const char* mode : {"iso", "aniso"}) {
    SCOPED_TRACE(mode);
    const std::string whole = makerun(commands(mode)), parted = makerun(commands(mode));
    ASSERT_FALSE(whole.empty());
    ASSERT_FALSE(parted.empty());
    ASSERT_EQ(finishvornax(startvornax(whole, {"vnx.inp"}, whole + ".err")), 0)
        << readtextfile(whole + ".err").substr(0, 3000);
    const std::string err = parted + ".err";
    const pid_t pid = startvornax(parted, {"vnx.inp"}, err);
    bool trials = false;
    // The signal should land among the trials, not in the setup, so wait for the first Trial line;
    // 300000 polls of 200 microseconds give up after a minute or more.
    for (int k = 0; k < 300000 && !trials; ++k) {
      trials = readtextfile(err).find("\nTrial ") != std::string::npos;
      if (!trials) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGTERM);
    const int stopped = finishvornax(pid);
    // Status 0 means the run was already complete, which leaves nothing to resume.
    if (stopped == 0) GTEST_SKIP() << "the run ended before the signal reached it";
    // 143 is 128 + 15, the usual exit status for SIGTERM.
    ASSERT_EQ(stopped, 143) << readtextfile(err).substr(0, 2000);
    const std::string checkpoint = readtextfile(parted + "/run.checkpoint");
    EXPECT_NE(checkpoint.find("\nguestmolecules "), std::string::npos);
    EXPECT_NE(checkpoint.find("volumetrials"), std::string::npos);
    // Resuming in the same directory lets the outputs be compared as one run's; a second error
    // file keeps the first one's text.
    const int resumed = finishvornax(startvornax(parted, {"--resume", "run.checkpoint"}, parted + ".err2"));
    ASSERT_EQ(resumed, 0) << readtextfile(parted + ".err2").substr(0, 3000);
    const std::string log = maskedclock(readtextfile(whole + "/run.log"));
    // These two lines show that the reference log reached its closing results, so equal logs
    // cannot both merely lack them.
    EXPECT_NE(log.find("Guest results for nitrogen"), std::string::npos);
    EXPECT_NE(log.find("Volume trials: "), std::string::npos);
    EXPECT_EQ(maskedclock(readtextfile(parted + "/run.log")), log);
    for (const char* frame : {"run00100000.cif", "run00400000.cif", "run.frames"})
      EXPECT_EQ(readtextfile(parted + "/" + frame), readtextfile(whole + "/" + frame)) << frame;
    if (std::getenv("VORNAX_KEEP_E2E") == nullptr) {
      std::error_code ignored;
      for (const std::string& d : {whole, parted}) fs::remove_all(d, ignored);
      // The error files lie beside the directories, so remove_all does not reach them.
      for (const std::string& f : {whole + ".err", parted + ".err", parted + ".err2"}) fs::remove(f, ignored);
    }
  }
}
