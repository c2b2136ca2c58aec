// A run with volume trials stopped by SIGTERM and resumed from its
// checkpoint ends as the uninterrupted run of the same seed: the same log
// (cells included, clock lines masked), frames (with their cells) and
// frames table. The checkpoint holds the cell, the volume settings and the
// volume counters; a checkpoint whose volume settings differ from the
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

#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;

// Three c-h pairs, each 0.05 of a 20 long edge apart, so 1.0, which is inside the 1.2 bonding
// limit of the command file; the pairs are far from one another, so no other bond forms.
const char* cif =
    "data_pairs\n_cell_length_a 20\n_cell_length_b 20\n_cell_length_c 20\n_cell_angle_alpha 90\n"
    "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n_atom_site_label\n"
    "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
    "c c1 0.1 0.1 0.1\nh h1 0.15 0.1 0.1\nc c2 0.5 0.5 0.5\nh h2 0.55 0.5 0.5\nc c3 0.3 0.8 0.6\nh h3 0.35 0.8 0.6\n";
const char* potentials = "pot c c\n1.5 20\n2.0 -3\n3.0 -3\n4.0 0\nend\n";

// The volume line is the only part that varies, so two command files made here differ in nothing
// else. With 60000 moves and mcfreq 20000 the run writes the three frames, 20000, 40000 and 60000,
// that the test compares.
std::string commands(const std::string& volume)
{
  return "element\nc 0.7\nh 0.01\n/element\ninput\nstructure pairs.cif\nmcpot cc.pot\n/input\nbond within 1.2\n"
         "c c h\n/bond\noption\nseed 5\nmct 300\nmcrun 60000\nmcsmall 0.5\nlog 100\nmcfreq 20000\n"
         "checkpoint 500\n" +
         volume + "\n/option\noutput\nmcname run\n/output\n";
}

std::string makerun(const std::string& text)
{
  // mkdtemp overwrites the X characters in place, so after the call the string is the name of the
  // new directory. An empty result tells the caller that none was made.
  std::string pattern = (fs::temp_directory_path() / "vornax-npt-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return "";
  std::ofstream(pattern + "/vnx.inp") << text;
  std::ofstream(pattern + "/pairs.cif") << cif;
  std::ofstream(pattern + "/cc.pot") << potentials;
  return pattern;
}

// vornax in dir, its error stream in dir/../NAME.err; the pid.
pid_t start(const std::string& dir, const std::vector<std::string>& args, const std::string& err)
{
  // Filled before the fork, and the child's copy lives until execv, so the pointers collected in
  // argv stay valid.
  std::vector<std::string> words{VORNAX_EXE};
  words.insert(words.end(), args.begin(), args.end());
  const pid_t pid = fork();
  if (pid == 0) {
    // Only the child changes directory. Since err is opened after this, it has to be an absolute
    // path. The child leaves by _exit, which skips the exit handlers and stream buffers copied
    // from the test process.
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(e, 2);
    // Ignored signals and the blocked mask survive execv; without this reset a SIGTERM ignored or
    // blocked in the test runner would never stop the run.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int finish(pid_t pid)
{
  int raw = 0;
  waitpid(pid, &raw, 0);
  // Death by a signal is kept apart from an exit status: an uncaught SIGTERM gives 1015, while a
  // program that handles it and exits with 128 + 15 gives 143.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + WTERMSIG(raw);
}

std::string masked(const std::string& text)
{
  std::string t = std::regex_replace(text, std::regex("End MCRUN time:[0-9]+\n"), "End MCRUN time:T\n");
  return std::regex_replace(t, std::regex("Elapsed run time -?[0-9]+\n"), "Elapsed run time E\n");
}

}  // namespace

TEST(VolumeResume, StoppedAndResumedGivesTheUninterruptedRun)
{
  const std::string whole = makerun(commands("mcvolume 20 0.1 0.2 aniso"));
  const std::string parted = makerun(commands("mcvolume 20 0.1 0.2 aniso"));
  ASSERT_FALSE(whole.empty());
  ASSERT_FALSE(parted.empty());
  ASSERT_EQ(finish(start(whole, {"vnx.inp"}, whole + "/../" + fs::path(whole).filename().string() + ".err")), 0);

  const std::string err = parted + ".err";
  const pid_t pid = start(parted, {"vnx.inp"}, err);
  // Stopped once its trials have begun (a checkpoint is due every 500).
  bool trials = false;
  // Bounded at 300000 polls of at least 200 microseconds, so a minute or more, after which the
  // signal is sent even if no trial was seen.
  for (int k = 0; k < 300000 && !trials; ++k) {
    trials = readtextfile(err).find("\nTrial ") != std::string::npos;
    if (!trials) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // The child has not been waited for yet, so its pid cannot have been reused even if the run is
  // already over.
  kill(pid, SIGTERM);
  const int stopped = finish(pid);
  if (stopped == 0) GTEST_SKIP() << "the run ended before the signal reached it";
  ASSERT_EQ(stopped, 143) << readtextfile(err).substr(0, 2000);
  ASSERT_TRUE(fs::exists(parted + "/run.checkpoint"));
  const std::string checkpoint = readtextfile(parted + "/run.checkpoint");
  EXPECT_NE(checkpoint.find(" volume pressure "), std::string::npos);
  EXPECT_NE(checkpoint.find("\nvolumetrials "), std::string::npos);

  // A changed pressure does not resume it.
  std::ofstream(parted + "/vnx.inp.changed") << commands("mcvolume 30 0.1 0.2 aniso");
  fs::copy_file(parted + "/vnx.inp", parted + "/vnx.inp.kept");
  fs::copy_file(parted + "/vnx.inp.changed", parted + "/vnx.inp", fs::copy_options::overwrite_existing);
  // The next resume reads this same run.checkpoint, so the refused run must also leave it usable.
  const int refused = finish(start(parted, {"--resume", "run.checkpoint"}, parted + ".err2"));
  EXPECT_EQ(refused, 1) << readtextfile(parted + ".err2").substr(0, 2000);
  fs::copy_file(parted + "/vnx.inp.kept", parted + "/vnx.inp", fs::copy_options::overwrite_existing);
  fs::remove(parted + "/vnx.inp.kept");
  fs::remove(parted + "/vnx.inp.changed");

  const int resumed = finish(start(parted, {"--resume", "run.checkpoint"}, parted + ".err3"));
  ASSERT_EQ(resumed, 0) << readtextfile(parted + ".err3").substr(0, 3000);
  const std::string log = masked(readtextfile(whole + "/MClog.txt"));
  // Keeps the comparison below from passing on two logs that both lack volume trials.
  EXPECT_NE(log.find("Volume trials: "), std::string::npos);
  EXPECT_EQ(masked(readtextfile(parted + "/MClog.txt")), log);
  for (const char* frame : {"run00020000.cif", "run00040000.cif", "run00060000.cif", "run.frames"})
    EXPECT_EQ(readtextfile(parted + "/" + frame), readtextfile(whole + "/" + frame)) << frame;
  // A failed ASSERT or a skip returns before this point and leaves the directories in place; a
  // failed EXPECT does not. The error_code overloads keep a failed removal from throwing.
  if (std::getenv("VORNAX_KEEP_E2E") == nullptr) {
    std::error_code ignored;
    for (const std::string& d : {whole, parted}) fs::remove_all(d, ignored);
    for (const std::string& f : {parted + ".err", parted + ".err2", parted + ".err3"}) fs::remove(f, ignored);
    fs::remove(whole + "/../" + fs::path(whole).filename().string() + ".err", ignored);
  }
}
