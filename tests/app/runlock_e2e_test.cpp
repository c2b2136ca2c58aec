// One vornax per log and checkpoint, end to end with the real build/vornax: a
// second run (fresh or --resume) on the outputs of a live one is refused
// with the holder's process id and writes nothing; a run killed outright
// leaves a lock file whose lock is gone, which the next run takes over; a
// run that ends, normally or stopped by a signal, leaves no lock file. The
// unit is the driver's locks (app/longrun.*).
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Two C-H pairs with potentials between them: a run that takes its time.
const char* cif =
    "data_pairs\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
    "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n_atom_site_label\n"
    "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
    "c c1 0.1 0.1 0.1\nh h1 0.1 0.2 0.1\nc c2 0.6 0.6 0.6\nh h2 0.6 0.7 0.6\n";
const char* potentials = "pot c c\n1.0 5.0\n2.0 1.0\n3.0 -0.5\n4.0 0.0\nend\n";

std::string commands(long trials, const std::string& logname = "MClog.txt")
{
  return "element\nc 0.7\nh 0.4\n/element\ninput\nstructure pairs.cif\nmcpot pairs.pot\n/input\nbond within 1.6\n"
         "c h\n/bond\noption\nmcrun " +
         std::to_string(trials) + "\nmcfreq " + std::to_string(trials) +
         "\nlog 1000\nseed 3\nmct 300\ncheckpoint 20000\n/option\noutput\nmcname run\nlogname " + logname +
         "\n/output\n";
}

struct Folder {
  std::string dir;
  Folder()
  {
    std::string pattern = (fs::temp_directory_path() / "vornax-lock-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) dir = pattern;
    std::ofstream(dir + "/pairs.cif") << cif;
    std::ofstream(dir + "/pairs.pot") << potentials;
  }
  ~Folder()
  {
    std::error_code ignored;
    if (std::getenv("VORNAX_KEEP_E2E") == nullptr) fs::remove_all(dir, ignored);
  }
  void write(const std::string& name, const std::string& text) const { std::ofstream(dir + "/" + name) << text; }
  std::string read(const std::string& name) const { return readtextfile(dir + "/" + name); }
  bool has(const std::string& name) const { return fs::exists(dir + "/" + name); }
};

// vornax started in the folder, its error stream in a file of the folder.
struct Child {
  pid_t pid = -1;
  std::string err;
};

Child start(const Folder& f, const std::vector<std::string>& args, const std::string& errname)
{
  Child c;
  c.err = f.dir + "/" + errname;
  std::vector<std::string> words{VORNAX_EXE};
  words.insert(words.end(), args.begin(), args.end());
  c.pid = fork();
  if (c.pid == 0) {
    if (chdir(f.dir.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int err = open(c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(in, 1);
    dup2(err, 2);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return c;
}

// The exit status, or 1000 + the signal that killed it.
int finish(const Child& c)
{
  int raw = 0;
  waitpid(c.pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + WTERMSIG(raw);
}

// Waits (a minute at most) until the run's log has grown past its size now
// (and, when asked, a checkpoint is there): the run is in its trials, its
// signal handlers set, and holds its locks.
bool waitfortrials(const Folder& f, const Child& c, bool checkpoint = false)
{
  const std::size_t before = f.read("MClog.txt").size();
  for (int k = 0; k < 300000; ++k) {
    int raw = 0;
    if (waitpid(c.pid, &raw, WNOHANG) == c.pid) return false;
    if (f.read("MClog.txt").size() > before + 200 && (!checkpoint || f.has("run.checkpoint"))) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

// The log without its clock lines.
std::string unclocked(const std::string& log)
{
  std::string out;
  for (const std::string& line : splitlines(log))
    if (line.rfind("End MCRUN time:", 0) != 0 && line.rfind("Elapsed run time ", 0) != 0) out += line + "\n";
  return out;
}

std::string refusal(pid_t pid, const std::string& file)
{
  return "ERROR: another vornax (process " + std::to_string(pid) + ") is running on " + file + ": it holds " + file +
         ".lock. Wait for it to end, or stop it, before starting this run again.";
}

}  // namespace

// While one run goes on, a second on its log, one on its checkpoint (another
// log, the same frames) and a resume of its checkpoint are each refused with
// status 1, the holder's id and no byte of output; the first, stopped by
// SIGTERM, then leaves no lock file behind.
TEST(RunLock, ASecondRunOnTheSameOutputsIsRefused)
{
  Folder f;
  f.write("vnx.inp", commands(100000000));
  f.write("other.inp", commands(100000000, "other.log"));
  const Child first = start(f, {"vnx.inp"}, "first.err");
  ASSERT_TRUE(waitfortrials(f, first, true)) << readtextfile(first.err);
  EXPECT_EQ(f.read("MClog.txt.lock"), std::to_string(first.pid) + "\n");
  EXPECT_EQ(f.read("run.checkpoint.lock"), std::to_string(first.pid) + "\n");
  struct Case {
    std::vector<std::string> args;
    std::string file;
  };
  const Case cases[] = {
      {{"vnx.inp"}, "MClog.txt"},
      {{"--resume", "run.checkpoint"}, "MClog.txt"},
      {{"other.inp"}, "run.checkpoint"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Child second = start(f, c.args, "second.err");
    EXPECT_EQ(finish(second), 1);
    const Lines lines = splitlines(readtextfile(second.err));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), refusal(first.pid, c.file));
    EXPECT_FALSE(f.has("other.log"));
  }
  kill(first.pid, SIGTERM);
  EXPECT_EQ(finish(first), 128 + SIGTERM);
  EXPECT_FALSE(f.has("MClog.txt.lock"));
  EXPECT_FALSE(f.has("run.checkpoint.lock"));
  // The run stopped is the one that resumes, untouched by the refused ones.
  const Child resumed = start(f, {"--resume", "run.checkpoint"}, "resumed.err");
  ASSERT_TRUE(waitfortrials(f, resumed));
  kill(resumed.pid, SIGTERM);
  EXPECT_EQ(finish(resumed), 128 + SIGTERM) << readtextfile(resumed.err);
}

// A run killed outright keeps no lock: its files stay, naming a process that
// is gone, and the resume takes them over, runs to the end and removes them,
// with the log of the run that was never killed.
TEST(RunLock, AKilledRunsLockFileIsTakenOver)
{
  Folder whole;
  whole.write("vnx.inp", commands(300000));
  const Child reference = start(whole, {"vnx.inp"}, "err");
  ASSERT_EQ(finish(reference), 0) << readtextfile(reference.err);
  EXPECT_FALSE(whole.has("MClog.txt.lock"));
  EXPECT_FALSE(whole.has("run.checkpoint.lock"));

  Folder f;
  f.write("vnx.inp", commands(300000));
  const Child killed = start(f, {"vnx.inp"}, "err");
  ASSERT_TRUE(waitfortrials(f, killed, true)) << readtextfile(killed.err);
  kill(killed.pid, SIGKILL);
  EXPECT_EQ(finish(killed), 1000 + SIGKILL);
  EXPECT_EQ(f.read("MClog.txt.lock"), std::to_string(killed.pid) + "\n");
  const Child resumed = start(f, {"--resume", "run.checkpoint"}, "err");
  ASSERT_EQ(finish(resumed), 0) << readtextfile(resumed.err);
  EXPECT_FALSE(f.has("MClog.txt.lock"));
  EXPECT_FALSE(f.has("run.checkpoint.lock"));
  EXPECT_TRUE(unclocked(f.read("MClog.txt")) == unclocked(whole.read("MClog.txt")));
  EXPECT_TRUE(f.read("run00300000.cif") == whole.read("run00300000.cif"));
}

// A lock held by a process that is not vornax at all (here this test, as a
// sweep's runner might) refuses a run the same way; a lock file no one
// holds, whatever it says, does not.
TEST(RunLock, AnyHolderCountsAndAnUnheldFileDoesNot)
{
  Folder f;
  f.write("vnx.inp", commands(1000));
  f.write("MClog.txt.lock", "not a number\n");
  const int fd = open((f.dir + "/run.checkpoint.lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  const Child held = start(f, {"vnx.inp"}, "err");
  EXPECT_EQ(finish(held), 1);
  const Lines lines = splitlines(readtextfile(held.err));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            "ERROR: another vornax (its process id not yet written) is running on run.checkpoint: it holds "
            "run.checkpoint.lock. Wait for it to end, or stop it, before starting this run again.");
  // Refused on the second lock, the run let go of the first and removed it.
  EXPECT_FALSE(f.has("MClog.txt.lock"));
  EXPECT_FALSE(f.has("MClog.txt"));
  close(fd);
  const Child free = start(f, {"vnx.inp"}, "err");
  EXPECT_EQ(finish(free), 0) << readtextfile(free.err);
  EXPECT_FALSE(f.has("run.checkpoint.lock"));
}
