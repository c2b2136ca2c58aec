// Guests stopped by SIGTERM and resumed from their checkpoint end as the
// uninterrupted run of the same seed: the same log (the guest counts and the
// closing results, clock lines masked), frames (with the guests) and frames
// table. The checkpoint holds the guests' settings, molecules and tallies
// only when the run has guests; one whose guest pressure differs from the
// command file's is refused.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "mc/guesttables.h"
#include "support/e2e.h"
#include "support/resumerun.h"

namespace {

namespace fs = std::filesystem;

const char* cif =
    "data_box\n_cell_length_a 18\n_cell_length_b 18\n_cell_length_c 18\n_cell_angle_alpha 90\n"
    "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n_atom_site_label\n"
    "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nc c1 0.5 0.5 0.5\nc c2 0.1 0.2 0.3\n";
const std::string potentials = ljtable("ch4", "ch4", 1.23, 3.73, 6.0) + ljtable("ch4", "c", 0.6, 3.6, 6.0) +
                               ljtable("n2", "c", 0.3, 3.4, 6.0) + ljtable("n2", "ch4", 0.6, 3.5, 6.0) +
                               ljtable("n2", "n2", 0.3, 3.31, 6.0);

// Only methane's pressure varies, so two texts can differ in that one setting. 1500000 trials with
// mcfreq 500000 give the three frames compared below, and leave time for a signal to arrive in
// mid-run.
std::string commands(const std::string& pressure)
{
  return "element\nc 0.5\n/element\ninput\nstructure box.cif\n/input\nbond\nc c\n/bond\noption\nseed 5\nmct 300\n"
         "mcrun 1500000\nlog 1000\nmcfreq 500000\ncheckpoint 5000\nrigid framework\nmcguest methane.guest " +
         pressure + "\nmcguest nitrogen.guest 2\nmcguestpot guests.pot\nmcguestmoves 1 1 1 0.2 0.2\n/option\n"
         "output\nmcname run\nlogname run.log\n/output\n";
}

std::string makerun(const std::string& text)
{
  // mkdtemp writes the directory's final name over the X's in pattern itself, so pattern is the
  // path afterwards. An empty string reports failure, and callers that need the directory check
  // for it.
  std::string pattern = (fs::temp_directory_path() / "vornax-guests-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return "";
  std::ofstream(pattern + "/vnx.inp") << text;
  std::ofstream(pattern + "/box.cif") << cif;
  std::ofstream(pattern + "/guests.pot") << potentials;
  std::ofstream(pattern + "/methane.guest") << methaneguest;
  std::ofstream(pattern + "/nitrogen.guest") << nitrogenguest;
  return pattern;
}

}  // namespace

TEST(GuestResume, StoppedAndResumedGivesTheUninterruptedRun)
{
  const std::string whole = makerun(commands("3"));
  const std::string parted = makerun(commands("3"));
  ASSERT_FALSE(whole.empty());
  ASSERT_FALSE(parted.empty());
  // The error stream lies beside the directory, not in it, so the cleanup has to remove it
  // separately.
  ASSERT_EQ(finishvornax(startvornax(whole, {"vnx.inp"}, whole + ".err")), 0) << readtextfile(whole + ".err").substr(0, 3000);

  const std::string err = parted + ".err";
  const pid_t pid = startvornax(parted, {"vnx.inp"}, err);
  bool trials = false;
  // Waits for the first trial line, at the latest after 300000 sleeps of 200 microseconds, about
  // 60 s, and then goes on to the signal either way. The newline in the pattern ties the match to
  // the start of a line.
  for (int k = 0; k < 300000 && !trials; ++k) {
    trials = readtextfile(err).find("\nTrial ") != std::string::npos;
    if (!trials) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // Lets the run get beyond its first trials, so that the stop does not fall right at the start.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, SIGTERM);
  const int stopped = finishvornax(pid);
  // A run that has already ended leaves no interrupted state to resume, so the test is skipped
  // rather than failed.
  if (stopped == 0) GTEST_SKIP() << "the run ended before the signal reached it";
  // 143 is 128 + 15, the usual exit code for an end by SIGTERM.
  ASSERT_EQ(stopped, 143) << readtextfile(err).substr(0, 2000);
  const std::string checkpoint = readtextfile(parted + "/run.checkpoint");
  EXPECT_NE(checkpoint.find(" guests 2 "), std::string::npos);
  EXPECT_NE(checkpoint.find("\nguestmolecules "), std::string::npos);
  EXPECT_NE(checkpoint.find("\nguesttally 2\n"), std::string::npos);

  // A changed pressure does not resume it.
  fs::copy_file(parted + "/vnx.inp", parted + "/vnx.inp.kept");
  // The resume below names only the checkpoint, so the changed commands must stand under the
  // command file's first name; the kept copy brings the old text back afterwards.
  std::ofstream(parted + "/vnx.inp", std::ios::trunc) << commands("4");
  EXPECT_EQ(finishvornax(startvornax(parted, {"--resume", "run.checkpoint"}, parted + ".err2")), 1)
      << readtextfile(parted + ".err2").substr(0, 2000);
  // Without overwrite_existing, copy_file reports an error when the target exists. The next resume
  // reads the same checkpoint, so the refused one must have left it usable.
  fs::copy_file(parted + "/vnx.inp.kept", parted + "/vnx.inp", fs::copy_options::overwrite_existing);
  fs::remove(parted + "/vnx.inp.kept");

  const int resumed = finishvornax(startvornax(parted, {"--resume", "run.checkpoint"}, parted + ".err3"));
  ASSERT_EQ(resumed, 0) << readtextfile(parted + ".err3").substr(0, 3000);
  const std::string log = maskedclock(readtextfile(whole + "/run.log"));
  EXPECT_NE(log.find("Guest results for nitrogen"), std::string::npos);
  EXPECT_EQ(maskedclock(readtextfile(parted + "/run.log")), log);
  // Frames come from both processes, those before the stop from the first and the later ones from
  // the resumed run. They are compared without masking, unlike the log.
  for (const char* frame : {"run00500000.cif", "run01000000.cif", "run01500000.cif", "run.frames"})
    EXPECT_EQ(readtextfile(parted + "/" + frame), readtextfile(whole + "/" + frame)) << frame;
  if (std::getenv("VORNAX_KEEP_E2E") == nullptr) {
    // The error_code overloads keep a failed removal from throwing and failing the test.
    std::error_code ignored;
    for (const std::string& d : {whole, parted}) fs::remove_all(d, ignored);
    for (const std::string& f : {whole + ".err", parted + ".err", parted + ".err2", parted + ".err3"})
      fs::remove(f, ignored);
  }
}

// A run without guests writes none of their words.
TEST(GuestResume, NoGuestWordsWithoutGuests)
{
  const std::string text =
      "element\nc 0.5\n/element\ninput\nstructure box.cif\n/input\nbond within 2\nc c\n/bond\noption\nseed 5\n"
      "mct 300\nmcrun 2000\nlog 1000\nmcfreq 1000\ncheckpoint 500\n/option\noutput\nmcname run\nlogname run.log\n"
      "/output\n";
  const std::string dir = makerun(text);
  // Replaces the box written by makerun before the run starts. These atoms are 0.05 * 18 = 0.9
  // apart, inside the bond range of 2, while those of the shared box are about 9.7 apart.
  std::ofstream(dir + "/box.cif", std::ios::trunc)
      << "data_box\n_cell_length_a 18\n_cell_length_b 18\n_cell_length_c 18\n_cell_angle_alpha 90\n"
         "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n_atom_site_label\n"
         "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nc c1 0.5 0.5 0.5\nc c2 0.55 0.5 0.5\n";
  ASSERT_EQ(finishvornax(startvornax(dir, {"vnx.inp"}, dir + ".err")), 0) << readtextfile(dir + ".err").substr(0, 3000);
  const std::string checkpoint = readtextfile(dir + "/run.checkpoint");
  // Must come before the search: an empty text holds no "guest" either, and would pass without a
  // checkpoint.
  ASSERT_FALSE(checkpoint.empty());
  EXPECT_EQ(checkpoint.find("guest"), std::string::npos);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  fs::remove(dir + ".err", ignored);
}
