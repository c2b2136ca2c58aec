// Long runs end to end with the real build/vornax: runs stopped by SIGTERM,
// SIGINT and SIGHUP at random moments and resumed from their checkpoints, and
// runs killed outright, against one uninterrupted run of the same seed, byte
// for byte; refused checkpoints; --quiet and --progress on 10^5 trials; the
// checks before the first trial; a resume that names the frames gone. The
// unit is the driver's long run (app/longrun.*, with the signals and the
// checkpoint it writes).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Files = std::map<std::string, std::string>;

// Three clusters in a 10 x 20 x 20 A cell: a C3 chain and two C-H pairs, with
// potentials that reach between them, so energies change and sum up.
const char* cif =
    "data_long\n_cell_length_a 10\n_cell_length_b 20\n_cell_length_c 20\n_cell_angle_alpha 90\n"
    "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n_atom_site_label\n"
    "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
    "c c1 0.0 0.0 0.0\nc c2 0.0 0.075 0.0\nc c3 0.0 0.15 0.0\nc c6 0.5 0.5 0.5\nh h7 0.5 0.55 0.5\n"
    "c c8 0.5 0.1 0.7\nh h9 0.5 0.15 0.7\n";
const char* potentials =
    "pot c c\n1.0 5.0\n2.0 1.0\n3.0 -0.5\n4.0 0.0\nend\npot c h\n1.0 3.0\n2.0 -0.2\n3.0 0.0\nend\n";

std::string commands(int trials, int mcfreq, int logfreq, int checkpoint, const std::string& output = "")
{
  std::string options = "mcrun " + std::to_string(trials) + "\nmcfreq " + std::to_string(mcfreq) + "\nlog " +
                        std::to_string(logfreq) + "\nseed 7\nmct 300\nmcsmall 0.3\nmcprob 1 3\ncollective 0.3 0.3\n"
                        "rdf\n";
  if (checkpoint > 0) options += "checkpoint " + std::to_string(checkpoint) + "\n";
  return "element\nc 0.7\nh 0.4\n/element\ninput\nstructure long.cif\nmcpot long.pot\n/input\nbond within 1.6\n"
         "c c h\n/bond\noption\n" +
         options + "/option\noutput\nmcname frames/run\nclusters clusters.txt\n" + output + "/output\n";
}

// A fresh folder with the run's inputs and its frame folder.
std::string makerun(const std::string& commandtext)
{
  std::string pattern = (fs::temp_directory_path() / "vornax-long-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return "";
  std::ofstream(pattern + "/vnx.inp") << commandtext;
  std::ofstream(pattern + "/long.cif") << cif;
  std::ofstream(pattern + "/long.pot") << potentials;
  fs::create_directories(pattern + "/frames");
  return pattern;
}

struct Rundirs {
  std::vector<std::string> dirs;
  ~Rundirs()
  {
    if (std::getenv("VORNAX_KEEP_E2E") != nullptr) return;
    std::error_code ignored;
    for (const std::string& d : dirs) fs::remove_all(d, ignored);
  }
};
Rundirs rundirs;

std::string newrun(const std::string& commandtext)
{
  const std::string dir = makerun(commandtext);
  rundirs.dirs.push_back(dir);
  return dir;
}

// ---------------------------------------------------------------- processes

// vornax started in dir with its standard output and error in files beside
// the folder (so they are not among the run's files), the stop signals set
// to their usual effect whatever this process inherited.
struct Child {
  pid_t pid = -1;
  std::string err, out;
};

Child start(const std::string& dir, const std::vector<std::string>& args, int segment)
{
  Child c;
  c.err = dir + ".err" + std::to_string(segment);
  c.out = dir + ".out" + std::to_string(segment);
  rundirs.dirs.push_back(c.err);
  rundirs.dirs.push_back(c.out);
  std::vector<std::string> words{VORNAX_EXE};
  words.insert(words.end(), args.begin(), args.end());
  c.pid = fork();
  if (c.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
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
  return c;
}

// The exit status, or 1000 + the signal that killed it.
int decode(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + WTERMSIG(raw); }

int finish(const Child& c)
{
  int raw = 0;
  waitpid(c.pid, &raw, 0);
  return decode(raw);
}

// Waits until the run has reached its trials (a trial line on its error
// stream, flushed at every log interval) or has ended. The status of a run
// that ended first is returned through ended (-1 while it runs).
void waitfortrials(const Child& c, int& ended)
{
  ended = -1;
  // A minute at most: a loaded machine under a sanitizer is slow to start.
  for (int k = 0; k < 300000; ++k) {
    int raw = 0;
    if (waitpid(c.pid, &raw, WNOHANG) == c.pid) {
      ended = decode(raw);
      return;
    }
    if (readtextfile(c.err).find("\nTrial ") != std::string::npos) return;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Waits for the trials, then waits delay and sends sig.
void killduringtrials(const Child& c, int sig, std::chrono::microseconds delay, int& ended)
{
  waitfortrials(c, ended);
  if (ended >= 0) return;
  std::this_thread::sleep_for(delay);
  kill(c.pid, sig);
}

// ---------------------------------------------------------------- what a run leaves

// Every file under dir by its path below it; the log's clock lines masked.
// The checkpoint (it holds the start time) and partial files are left out;
// partials counts the partial files found.
Files runfiles(const std::string& dir, int& partials)
{
  Files files;
  partials = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    const std::string rel = fs::relative(entry.path(), dir).string();
    if (rel.find(".vornax-part") != std::string::npos) {
      ++partials;
      continue;
    }
    if (rel == "frames/run.checkpoint") continue;
    std::string text = readtextfile(entry.path().string());
    if (rel == "MClog.txt") {
      text = std::regex_replace(text, std::regex("End MCRUN time:[0-9]+\n"), "End MCRUN time:T\n");
      text = std::regex_replace(text, std::regex("Elapsed run time -?[0-9]+\n"), "Elapsed run time E\n");
    }
    files[rel] = text;
  }
  return files;
}

// The run's own text on the error stream: the lines after its opening
// ("Starting energy: ..." or the resume line) up to its closing block.
Lines runtext(const Lines& lines)
{
  Lines out;
  bool in = false;
  for (const std::string& line : lines) {
    if (line.rfind("End MCRUN time:", 0) == 0) break;
    if (in) out.push_back(line);
    if (line.rfind("Starting energy: ", 0) == 0 || line.rfind("Resuming from checkpoint ", 0) == 0) in = true;
  }
  return out;
}

// The closing block without its two clock lines.
Lines closing(const Lines& lines)
{
  Lines out;
  bool in = false;
  for (const std::string& line : lines) {
    if (line.rfind("End MCRUN time:", 0) == 0) in = true;
    if (!in || line.rfind("End MCRUN time:", 0) == 0 || line.rfind("Elapsed run time ", 0) == 0) continue;
    out.push_back(line);
    if (line == "Thank you and goodnight.") break;
  }
  return out;
}

// The number of the last trial line.
int lasttrial(const Lines& lines)
{
  int last = 0;
  for (const std::string& line : lines)
    if (line.rfind("Trial ", 0) == 0) last = std::stoi(line.substr(6, 10));
  return last;
}

struct Reference {
  Files files;
  Lines text, closing;
  // How long its trials took, from the first trial line to the end: kills
  // are timed against it, so they land as far into a run on a slow build as
  // on a fast one.
  std::chrono::microseconds trials{0};
};

// The uninterrupted run, once per process.
const Reference& reference()
{
  static const Reference ref = [] {
    Reference r;
    const std::string dir = newrun(commands(60000, 6000, 500, 2000));
    const Child c = start(dir, {"vnx.inp"}, 0);
    int status = -1;
    waitfortrials(c, status);
    const auto from = std::chrono::steady_clock::now();
    if (status < 0) status = finish(c);
    r.trials = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - from);
    const Lines lines = splitlines(readtextfile(c.err));
    if (status != 0) ADD_FAILURE() << "reference run failed: " << readtextfile(c.err);
    int partials = 0;
    r.files = runfiles(dir, partials);
    r.text = runtext(lines);
    r.closing = closing(lines);
    return r;
  }();
  return ref;
}

// The frames table's header and its lines of frames up to trial.
std::string tableupto(const std::string& table, int trial)
{
  std::string out;
  for (const std::string& line : splitlines(table))
    if (line[0] == '#' || std::stoi(line) <= trial) out += line + "\n";
  return out;
}

const char* signame(int sig) { return sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "SIGHUP"; }

}  // namespace

// Runs stopped again and again by the three signals at random moments and
// resumed each time: each stop leaves whole files, the closing statistics
// and the stop line, and status 128 + signal; the whole chain leaves the
// files, log and run text of the uninterrupted run.
TEST(LongRun, StoppedBySignalsAndResumedGivesTheUninterruptedRun)
{
  const Reference& ref = reference();
  ASSERT_FALSE(ref.files.empty());
  std::mt19937 delays(2026);
  std::uniform_int_distribution<int> pick(0, 40000);
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  int kills = 0;
  for (int chain = 0; kills < 21 && chain < 6; ++chain) {
    SCOPED_TRACE(testing::Message() << "chain " << chain);
    const std::string dir = newrun(commands(60000, 6000, 500, 2000));
    Lines text;
    for (int segment = 0;; ++segment) {
      ASSERT_LT(segment, 200);
      const std::vector<std::string> args =
          segment == 0 ? std::vector<std::string>{"vnx.inp"}
                       : std::vector<std::string>{"--resume", "frames/run.checkpoint"};
      const Child c = start(dir, args, segment);
      const int sig = signals[kills % 3];
      int status = -1;
      killduringtrials(c, sig, std::chrono::microseconds(pick(delays)), status);
      if (status < 0) status = finish(c);
      const Lines lines = splitlines(readtextfile(c.err));
      const Lines mine = runtext(lines);
      text.insert(text.end(), mine.begin(), mine.end());
      if (status == 0) {
        EXPECT_EQ(closing(lines), ref.closing);
        break;
      }
      SCOPED_TRACE(testing::Message() << "segment " << segment << " " << signame(sig));
      if (status == 1000 + sig) {
        // The signal came after the last trial: its usual effect, and the
        // checkpoint of the last trial finishes the run.
        EXPECT_EQ(lasttrial(lines), 60000);
        continue;
      }
      ++kills;
      ASSERT_EQ(status, 128 + sig) << readtextfile(c.err);
      const int stopped = lasttrial(lines);
      const std::string stopline =
          "Run stopped at trial " + std::to_string(stopped) + " of 60000 by " + signame(sig) + ".";
      EXPECT_EQ(lines.back(), "Checkpoint written to frames/run.checkpoint; to go on: vornax --resume "
                              "frames/run.checkpoint");
      EXPECT_EQ(lines.at(lines.size() - 2), stopline);
      EXPECT_EQ(lines.at(lines.size() - 3), "Thank you and goodnight.");
      const Lines log = splitlines(readtextfile(dir + "/MClog.txt"));
      ASSERT_GE(log.size(), 10u);
      EXPECT_EQ(log.back(), stopline);
      EXPECT_EQ(closing(log), closing(lines));
      EXPECT_EQ(log.size(), static_cast<std::size_t>(stopped / 500) + closing(lines).size() + 3);
      // Whole files: no partials, and every frame as the uninterrupted run wrote it.
      int partials = 0;
      const Files now = runfiles(dir, partials);
      EXPECT_EQ(partials, 0);
      EXPECT_TRUE(fs::exists(dir + "/frames/run.checkpoint"));
      for (const auto& [name, contents] : now) {
        if (name.rfind("frames/", 0) != 0) continue;
        ASSERT_TRUE(ref.files.count(name)) << name;
        if (name == "frames/run.frames")
          EXPECT_EQ(contents, tableupto(ref.files.at(name), stopped));
        else
          EXPECT_EQ(contents, ref.files.at(name)) << name;
      }
      // The table is there from the first frame on.
      EXPECT_EQ(now.count("frames/run.frames"), stopped >= 6000 ? 1u : 0u);
    }
    EXPECT_EQ(text, ref.text);
    int partials = 0;
    EXPECT_EQ(runfiles(dir, partials), ref.files);
    EXPECT_EQ(partials, 0);
  }
  EXPECT_GE(kills, 21);
}

// Without OPTION checkpoint a stop still ends whole, with the closing
// statistics and the stop line, and says that nothing can resume it.
TEST(LongRun, AStopWithoutCheckpointsSaysSo)
{
  const std::string dir = newrun(commands(60000, 6000, 500, 0));
  const Child c = start(dir, {"vnx.inp"}, 0);
  int status = -1;
  killduringtrials(c, SIGTERM, std::chrono::microseconds(2000), status);
  if (status < 0) status = finish(c);
  ASSERT_EQ(status, 143) << readtextfile(c.err);
  const Lines lines = splitlines(readtextfile(c.err));
  EXPECT_EQ(lines.back(), "NOTE: no checkpoint written (OPTION checkpoint N writes one); the run cannot be resumed.");
  const Lines log = splitlines(readtextfile(dir + "/MClog.txt"));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), lines.at(lines.size() - 2));
  EXPECT_EQ(log.back().rfind("Run stopped at trial ", 0), 0u);
  EXPECT_FALSE(fs::exists(dir + "/frames/run.checkpoint"));
  EXPECT_FALSE(fs::exists(dir + "/clusters.txt"));
}

// Runs killed outright (SIGKILL: nothing of the program's own runs) at random
// moments: the last checkpoint written resumes them to the same files.
TEST(LongRun, KilledOutrightTheLastCheckpointResumesToTheSameRun)
{
  const Reference& ref = reference();
  ASSERT_FALSE(ref.files.empty());
  // A checkpoint every 2000 of the 60000 trials: a kill later than a
  // thirtieth of the run gets past one, and six kills between a fortieth and
  // a twelfth of the run leave most of it to the last segment, however fast
  // the build.
  std::mt19937 delays(5);
  const long long t = ref.trials.count();
  std::uniform_int_distribution<long long> pick(t / 40, t / 12);
  const std::string dir = newrun(commands(60000, 6000, 500, 2000));
  int kills = 0;
  for (int segment = 0;; ++segment) {
    ASSERT_LT(segment, 100);
    const bool resume = fs::exists(dir + "/frames/run.checkpoint");
    const Child c = start(dir, resume ? std::vector<std::string>{"--resume", "frames/run.checkpoint"}
                                      : std::vector<std::string>{"vnx.inp"},
                          segment);
    int status = -1;
    if (kills < 6) killduringtrials(c, SIGKILL, std::chrono::microseconds(pick(delays)), status);
    if (status < 0) status = finish(c);
    if (status == 0) break;
    ASSERT_EQ(status, 1000 + SIGKILL) << readtextfile(c.err);
    ++kills;
  }
  EXPECT_GE(kills, 6);
  int partials = 0;
  EXPECT_EQ(runfiles(dir, partials), ref.files);
  EXPECT_EQ(partials, 0);
}

namespace {
// A run of the plain command line in a fresh folder made by newrun.
struct Ran {
  std::string dir;
  int status = -1;
  std::string err, out;
  Lines lines;
};

Ran runin(const std::string& dir, const std::vector<std::string>& args, int segment = 0)
{
  Ran r;
  r.dir = dir;
  const Child c = start(dir, args, segment);
  r.status = finish(c);
  r.err = readtextfile(c.err);
  r.out = readtextfile(c.out);
  r.lines = splitlines(r.err);
  return r;
}

// The error stream with its clock lines masked.
Lines masked(const Lines& lines)
{
  Lines out;
  for (const std::string& line : lines) {
    if (line.rfind("MCRUN start time ", 0) == 0 || line.rfind("End MCRUN time:", 0) == 0 ||
        line.rfind("Elapsed run time ", 0) == 0)
      out.push_back(line.substr(0, line.find_first_of("0123456789")) + "T");
    else
      out.push_back(line);
  }
  return out;
}

std::uint64_t fnv(const std::string& text)
{
  std::uint64_t h = 14695981039346656037ULL;
  for (const unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

std::string hex16(std::uint64_t v)
{
  std::string d(16, '0');
  for (std::size_t k = 16; k-- > 0; v >>= 4) d[k] = "0123456789abcdef"[v & 15U];
  return d;
}

// The checkpoint with its body changed by edit and its checksum made right
// again, as a careless tool would leave it.
std::string resealed(const std::string& text, const std::function<std::string(std::string)>& edit)
{
  const std::size_t cut = text.rfind("checksum ");
  const std::string body = edit(text.substr(0, cut));
  return body + "checksum " + hex16(fnv(body)) + "\n";
}
}  // namespace

// A checkpoint that is not one, of another version, damaged or cut short,
// or whose inputs have changed or gone, is refused with its message and
// status 1 before any trial, the log untouched.
TEST(LongRun, CheckpointsThatDoNotFitAreRefused)
{
  const std::string base = newrun(commands(3000, 1000, 500, 1000));
  const Ran first = runin(base, {"vnx.inp"});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string cp = readtextfile(base + "/frames/run.checkpoint");
  ASSERT_EQ(cp.rfind("VORNAX checkpoint 1\n", 0), 0u);
  const std::string name = "frames/run.checkpoint";
  const std::string lead = "ERROR: checkpoint frames/run.checkpoint ";
  const std::string damaged = lead + "is damaged: its checksum does not match its contents.";

  struct Case {
    const char* what;
    std::string file, contents;  // a file to write before resuming
    std::string checkpoint;      // the checkpoint named on the command line
    std::string message;         // the last line, or its start when prefix
    bool prefix;
  };
  std::string flipped = cp;
  flipped[flipped.find("\nenergy ") + 8] ^= 1;
  std::string oldversion = cp;
  oldversion.replace(0, 19, "VORNAX checkpoint 0");
  const std::vector<Case> cases = {
      {"a byte changed", name, flipped, name, damaged, false},
      {"cut short", name, cp.substr(0, cp.size() / 2), name, damaged, false},
      {"no checksum line", name, cp.substr(0, cp.rfind("checksum ")), name, damaged, false},
      {"old version", name, oldversion, name, lead + "has format version 0; this vornax reads version 1.", false},
      {"foreign", "", "", "long.cif", "ERROR: checkpoint long.cif is not a VORNAX checkpoint.", false},
      {"empty", "empty.checkpoint", "", "empty.checkpoint",
       "ERROR: checkpoint empty.checkpoint is not a VORNAX checkpoint.", false},
      {"missing", "", "", "nothere.checkpoint", "Problem! Cannot read file nothere.checkpoint", false},
      {"a device", "", "", "/dev/zero", "ERROR: checkpoint /dev/zero is not a regular file.", false},
      {"a count resealed", name,
       resealed(cp, [](std::string b) { return b.replace(b.find("\natoms 7\n") + 7, 1, "99999999"); }), name,
       lead + "is damaged: unexpected ", true},
      {"an atom index resealed", name,
       resealed(cp, [](std::string b) { return b.replace(b.find("\noverlap 3\n") + 11, 1, "1 7"); }), name,
       lead + "is damaged: unexpected ", true},
      {"no command file", name,
       resealed(cp, [](std::string b) { return b.replace(b.find("\ninput command ") + 7, 7, "other"); }), name,
       lead + "names no command file.", false},
      {"other structure file", "long.cif", std::string(cif) + "# edited\n", name,
       lead + "was made from other inputs: long.cif has changed (checksum ", true},
      {"other command file", "vnx.inp", commands(3000, 1000, 500, 1000) + "\n", name,
       lead + "was made from other inputs: vnx.inp has changed (checksum ", true},
      {"potential file gone", "long.pot", "", name, lead + "was made from long.pot, which cannot be read here.",
       false},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.what);
    const std::string dir = base + "-case" + std::to_string(k);
    rundirs.dirs.push_back(dir);
    fs::copy(base, dir, fs::copy_options::recursive);
    if (!c.file.empty()) {
      if (std::string(c.what) == "potential file gone")
        fs::remove(dir + "/" + c.file);
      else
        std::ofstream(dir + "/" + c.file, std::ios::binary) << c.contents;
    }
    const std::string log = readtextfile(dir + "/MClog.txt");
    const Ran r = runin(dir, {"--resume", c.checkpoint});
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(r.lines.empty());
    if (c.prefix)
      EXPECT_EQ(r.lines.back().rfind(c.message, 0), 0u) << r.err;
    else
      EXPECT_EQ(r.lines.back(), c.message) << r.err;
    EXPECT_EQ(r.err.find("\nTrial "), std::string::npos);
    EXPECT_EQ(readtextfile(dir + "/MClog.txt"), log);
  }

  // The untouched checkpoint of a finished run resumes to the same end.
  const Ran again = runin(base, {"--resume", name}, 1);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("\nResuming from checkpoint frames/run.checkpoint after trial 3000 of 3000; energy "),
            std::string::npos);
  EXPECT_EQ(again.err.find("\nTrial "), std::string::npos);
  EXPECT_EQ(closing(again.lines), closing(first.lines));
  EXPECT_EQ(closing(splitlines(readtextfile(base + "/MClog.txt"))), closing(first.lines));
  // Six log lines, then the closing block with its two clock lines, once.
  EXPECT_EQ(splitlines(readtextfile(base + "/MClog.txt")).size(), 6 + closing(first.lines).size() + 2);
}

// --quiet leaves out exactly the trial lines of a run of 10^5 trials and
// nothing else; --progress adds a line on standard output at every log
// interval and changes nothing on the error stream; the files are the same.
TEST(LongRun, QuietAndProgressOnATenToTheFiveTrialRun)
{
  const std::string text = commands(100000, 20000, 1000, 0);
  const Ran plain = runin(newrun(text), {"vnx.inp"});
  const Ran quiet = runin(newrun(text), {"--quiet", "vnx.inp"});
  const Ran progress = runin(newrun(text), {"--progress", "vnx.inp"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  ASSERT_EQ(progress.status, 0) << progress.err;

  // The plain run's lines less its trial lines (the last trial's text takes
  // two lines, after its last-round piece).
  Lines untrialled;
  int trials = 0;
  for (std::size_t i = 0; i < plain.lines.size(); ++i) {
    const std::string& line = plain.lines[i];
    if (line.rfind("Trial ", 0) == 0) {
      ++trials;
      if (line.find(" trials: last round.") != std::string::npos) ++i;
      continue;
    }
    untrialled.push_back(line);
  }
  EXPECT_EQ(trials, 100000);
  EXPECT_EQ(masked(quiet.lines), masked(untrialled));
  EXPECT_LT(quiet.err.size() * 20, plain.err.size());
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(plain.out, "");

  EXPECT_EQ(masked(progress.lines), masked(plain.lines));
  const Lines report = splitlines(progress.out);
  ASSERT_EQ(report.size(), 100u) << progress.out;
  const std::regex form("progress: trial ([0-9]+) of 100000, [0-9]+ trials/s, [0-9]+ s left");
  for (std::size_t k = 0; k < report.size(); ++k) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(report[k], m, form)) << report[k];
    EXPECT_EQ(std::stoi(m[1]), 1000 * static_cast<int>(k + 1));
  }
  EXPECT_TRUE(std::regex_search(report.back(), std::regex(", 0 s left$"))) << report.back();

  int partials = 0;
  const Files files = runfiles(plain.dir, partials);
  EXPECT_EQ(runfiles(quiet.dir, partials), files);
  EXPECT_EQ(runfiles(progress.dir, partials), files);
}

// Before the first trial: an output folder that is missing or is a file
// stops the run with the file and the reason; a cluster that can never move
// gets its NOTE with the remedy.
TEST(LongRun, StartUpChecks)
{
  struct Case {
    const char* mcname;
    int mcfreq;
    std::string error;
  };
  const Case cases[] = {
      {"nofolder/run", 1000, "ERROR: cannot write file nofolder/run00001000.cif: No such file or directory"},
      {"long.cif/run", 1000, "ERROR: cannot write file long.cif/run00001000.cif: Not a directory"},
      // With no frame due, the checkpoint is what the run would write there.
      {"nofolder/run", 5000, "ERROR: cannot write file nofolder/run.checkpoint: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::string text = commands(3000, c.mcfreq, 500, 1000);
    text.replace(text.find("mcname frames/run"), 17, std::string("mcname ") + c.mcname);
    const Ran r = runin(newrun(text), {"vnx.inp"});
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[r.lines.size() - 2], c.error) << r.err;
    EXPECT_EQ(r.lines.back(), "Stopping before the first trial: the run cannot write its output.");
    EXPECT_EQ(r.err.find("Trial "), std::string::npos);
  }

  // A 5 A cell along a: the chain of five C 1.5 A apart is 6 A long, its ends
  // 3 A from its centre, more than 0.9 of the half width 2.5 A.
  const std::string tiny =
      "data_tiny\n_cell_length_a 5\n_cell_length_b 20\n_cell_length_c 20\n_cell_angle_alpha 90\n"
      "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_type_symbol\n_atom_site_label\n"
      "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
      "c c1 0.0 0.0 0.0\nc c2 0.0 0.075 0.0\nc c3 0.0 0.15 0.0\nc c4 0.0 0.225 0.0\nc c5 0.0 0.3 0.0\n"
      "c c6 0.5 0.5 0.5\nh h7 0.5 0.55 0.5\n";
  const std::string dir = newrun(commands(50, 50, 10, 0));
  std::ofstream(dir + "/long.cif") << tiny;
  const Ran r = runin(dir, {"vnx.inp"});
  EXPECT_EQ(r.status, 0) << r.err;
  const Lines notes = [&] {
    Lines n;
    for (const std::string& line : r.lines)
      if (line.find("no trial can move it") != std::string::npos) n.push_back(line);
    return n;
  }();
  ASSERT_EQ(notes.size(), 1u) << r.err;
  EXPECT_EQ(notes[0], "NOTE: cluster 1 (5 atoms, radius 3.000 A) is larger than the cell allows (0.9 of half the "
                      "narrowest cell width, 2.250 A): no trial can move it. A supercell gives it room: vornax-cif "
                      "supercell IN OUT NA NB NC");
  // The note comes before the first trial.
  const auto at = [&](const std::string& start) {
    for (std::size_t i = 0; i < r.lines.size(); ++i)
      if (r.lines[i].rfind(start, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  EXPECT_LT(at("NOTE: cluster 1 "), at("Trial "));
}

namespace {
// A 64 KiB tmpfs mounted on dir (root with CAP_SYS_ADMIN only), unmounted
// when it goes.
struct SmallDisk {
  std::string dir;
  bool mounted = false;
  explicit SmallDisk(const std::string& where) : dir(where)
  {
    fs::create_directories(dir);
    int status = 0;
    if (geteuid() == 0) runcommand("mount -t tmpfs -o size=64k tmpfs '" + dir + "' 2>&1", status);
    mounted = geteuid() == 0 && status == 0;
  }
  ~SmallDisk()
  {
    int status = 0;
    if (mounted) runcommand("umount -l '" + dir + "' 2>&1", status);
  }
};

// A skip where the test cannot run, a failure where it must (CI sets
// VORNAX_REQUIRE_ALL).
#define SKIP_OR_FAIL(why)                                                 \
  do {                                                                    \
    if (std::getenv("VORNAX_REQUIRE_ALL") != nullptr) FAIL() << (why);   \
    GTEST_SKIP() << (why);                                                \
  } while (false)
}  // namespace

// The log's filesystem fills up during a run: the run stops at the log line
// that did not fit, with the file and the system's reason, status 1, the
// closing statistics on the error stream, and the log in whole lines. The
// same for an error stream sent to a full disk.
TEST(LongRun, AFullFilesystemStopsTheRunAtOnce)
{
  const std::string dir = newrun(commands(200000, 1000000, 10, 0, "logname full/MClog.txt\n"));
  SmallDisk disk(dir + "/full");
  if (!disk.mounted) SKIP_OR_FAIL("cannot mount a small tmpfs here (needs root with CAP_SYS_ADMIN)");

  const Ran r = runin(dir, {"vnx.inp"});
  EXPECT_EQ(r.status, 1);
  const std::string log = readtextfile(dir + "/full/MClog.txt");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), '\n');
  const Lines lines = splitlines(log);
  const std::regex form("([0-9]+) -?[0-9.e+-]+ [0-9]+ [0-9]+ [0-9]+ [0-9]+ Collective: ([0-9]+:[0-9]+:[0-9]+ )*");
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[k], m, form)) << "line " << k + 1 << ": " << lines[k];
    ASSERT_EQ(std::stoi(m[1]), 10 * static_cast<int>(k + 1));
  }
  // Stopped at the trial whose log line did not fit, not later.
  const int failedat = 10 * static_cast<int>(lines.size() + 1);
  EXPECT_EQ(lasttrial(r.lines), failedat);
  const int error = [&] {
    for (std::size_t i = 0; i < r.lines.size(); ++i)
      if (r.lines[i] == "ERROR: cannot write file full/MClog.txt: No space left on device") return static_cast<int>(i);
    return -1;
  }();
  ASSERT_GE(error, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
  EXPECT_EQ(r.lines.at(static_cast<std::size_t>(error) + 1).rfind("End MCRUN time:", 0), 0u);
  EXPECT_EQ(r.lines.back(), "Thank you and goodnight.");
  EXPECT_EQ(r.lines.at(static_cast<std::size_t>(error) + 4), "MCRUN stats for you:");

  // The error stream on the full disk (the log elsewhere): the run stops at
  // a flush of the stream, with status 1, long before its end.
  fs::remove(dir + "/full/MClog.txt");
  std::ofstream(dir + "/vnx.inp") << commands(200000, 1000000, 10, 0);
  // Sent through a shell so that the error stream is the full disk's file.
  int raw = 0;
  runcommand("cd '" + dir + "' && '" VORNAX_EXE "' vnx.inp 2>full/err.txt >/dev/null; echo $? > status.txt", raw);
  EXPECT_EQ(readtextfile(dir + "/status.txt"), "1\n");
  const Lines shortlog = splitlines(readtextfile(dir + "/MClog.txt"));
  // A whole run would log 20000 lines.
  EXPECT_LT(shortlog.size(), 20000u);
  EXPECT_EQ(readtextfile(dir + "/MClog.txt").back(), '\n');

  // Frames on the full disk: the first frame that does not fit stops the
  // run, and no partial frame is left.
  fs::remove(dir + "/full/err.txt");
  std::string frames = commands(200000, 100, 1000, 0);
  frames.replace(frames.find("mcname frames/run"), 17, "mcname full/run");
  std::ofstream(dir + "/vnx.inp") << frames;
  const Ran f = runin(dir, {"vnx.inp"}, 2);
  EXPECT_EQ(f.status, 1);
  for (const auto& entry : fs::directory_iterator(dir + "/full"))
    EXPECT_EQ(entry.path().filename().string().find(".vornax-part"), std::string::npos) << entry.path();
  // The file that did not fit is one of the last trial's frame files (the
  // frame, its RDF files, its overlap file).
  char frame[32];
  std::snprintf(frame, sizeof frame, "full/run%08d.cif", lasttrial(f.lines));
  EXPECT_EQ(lasttrial(f.lines) % 100, 0);
  const std::regex why("ERROR: cannot write file " + std::string(frame) + "[.a-z-]*: No space left on device");
  EXPECT_NE(std::find_if(f.lines.begin(), f.lines.end(),
                         [&](const std::string& line) { return std::regex_match(line, why); }),
            f.lines.end())
      << f.err.substr(f.err.size() - 1500);
  EXPECT_EQ(f.lines.back(), "Thank you and goodnight.");
}

// A resumed run writes neither the frames before its checkpoint nor their
// lines of the frames table again: when frames or the table are gone, or the
// table lists fewer frames, the resume says so before it goes on, and goes on
// all the same. With everything there it says nothing of the kind.
TEST(LongRun, AResumeSaysWhichFramesAreGone)
{
  const std::string base = newrun(commands(3000, 1000, 500, 1000));
  const Ran first = runin(base, {"vnx.inp"});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string lead = "WARNING: resuming after trial 3000: ";
  struct Case {
    const char* what;
    std::vector<std::string> removed;
    std::string table;  // the table to leave, when not removed or kept ("")
    Lines warnings;
  };
  const std::string header = "# trial energy file\n";
  const std::string table = readtextfile(base + "/frames/run.frames");
  const Case cases[] = {
      {"everything there", {}, "", {}},
      {"a frame gone",
       {"frames/run00002000.cif"},
       "",
       {lead + "1 of the 3 frames written before it are missing (the first frames/run00002000.cif); the run does not "
               "write them again."}},
      {"two frames gone",
       {"frames/run00003000.cif", "frames/run00001000.cif"},
       "",
       {lead + "2 of the 3 frames written before it are missing (the first frames/run00001000.cif); the run does not "
               "write them again."}},
      {"the table gone",
       {"frames/run.frames"},
       "",
       {lead + "the frames table frames/run.frames is missing; a new one lists only the frames from here on, not the "
               "3 before."}},
      {"the table cut short",
       {},
       header + splitlines(table).at(1) + "\n",
       {lead + "the frames table frames/run.frames lists 1 of the 3 frames before it; the run does not write the "
               "others again."}},
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.what);
    const std::string dir = base + "-frames" + std::to_string(k);
    rundirs.dirs.push_back(dir);
    fs::copy(base, dir, fs::copy_options::recursive);
    for (const std::string& f : c.removed) fs::remove(dir + "/" + f);
    if (!c.table.empty()) std::ofstream(dir + "/frames/run.frames") << c.table;
    const Ran r = runin(dir, {"--resume", "frames/run.checkpoint"});
    EXPECT_EQ(r.status, 0) << r.err;
    Lines warnings;
    for (const std::string& line : r.lines)
      if (line.rfind("WARNING: resuming", 0) == 0) warnings.push_back(line);
    EXPECT_EQ(warnings, c.warnings) << r.err;
    EXPECT_NE(r.err.find("\nResuming from checkpoint frames/run.checkpoint after trial 3000 of 3000; energy "),
              std::string::npos);
    // Said before the run goes on.
    if (!c.warnings.empty())
      EXPECT_LT(r.err.find(c.warnings[0]), r.err.find("\nResuming from checkpoint ")) << r.err;
  }
}
