// End-to-end runs of the built vornax in a fresh temporary folder.
#include "support/e2e.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// Runs programs through the shell and gathers what they leave behind: exit status, output text,
// lines of standard error and files. runprogram makes a new folder with mkdtemp, writes the input
// files there, runs the program and reads its captured output back; runvornax is the same with the
// built binary. The folders go on one list held by rundirs, whose destructor removes them when the
// process ends, so a RunResult can be asked about its files until then. measurecommand forks a
// child of its own to time a command in a folder that already exists.
std::string runcommand(const std::string& command, int& status)
{
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return out;
  }
  char buffer[4096];
  std::size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  // The loop above reads to the end of the output first, so the command is not left blocked on a
  // full pipe. The result is a wait status, not an exit code: exit code 1 arrives as 256.
  status = pclose(pipe);
  return out;
}

std::string datapath(const std::string& relative) { return std::string(VORNAX_DATA_DIR) + "/" + relative; }

std::string RunResult::file(const std::string& name) const { return readtextfile(dir + "/" + name); }

bool RunResult::exists(const std::string& name) const { return fs::exists(dir + "/" + name); }

int RunResult::lineindex(const std::string& text) const
{
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == text) return static_cast<int>(i);
  return -1;
}

bool RunResult::hasline(const std::string& text) const { return lineindex(text) >= 0; }

namespace {
// Run folders are removed when the test program ends, unless
// VORNAX_KEEP_E2E is set (to look at what a run left behind).
struct Rundirs {
  std::vector<std::string> dirs;
  ~Rundirs()
  {
    // Being set is enough to keep the folders, even with an empty value.
    if (std::getenv("VORNAX_KEEP_E2E") != nullptr) return;
    // With an error code, a folder that cannot be removed is skipped instead of throwing out of a
    // destructor, which would end the process.
    std::error_code ignored;
    for (const std::string& d : dirs) fs::remove_all(d, ignored);
  }
};
Rundirs& rundirs()
{
  // Built on first use and destroyed at normal process exit, which is when the folders go.
  static Rundirs all;
  return all;
}

std::string shellquote(const std::string& word)
{
  // Inside single quotes the shell takes each character literally, except the quote itself. That
  // one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  std::string q = "'";
  for (char c : word) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}
}  // namespace

RunResult runvornax(const std::map<std::string, std::string>& files, const std::vector<std::string>& args)
{
  return runprogram(VORNAX_EXE, files, args);
}

RunResult runprogram(const std::string& program, const std::map<std::string, std::string>& files,
                     const std::vector<std::string>& args)
{
  RunResult result;
  std::string pattern = (fs::temp_directory_path() / "vornax-e2e-XXXXXX").string();
  // mkdtemp writes the folder's real name over the six X's, so it needs a writable buffer that
  // ends in a null character.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // On failure the caller gets the defaults: status -1 and an empty dir.
  if (mkdtemp(buffer.data()) == nullptr) return result;
  result.dir = buffer.data();
  rundirs().dirs.push_back(result.dir);
  for (const auto& [name, contents] : files) {
    fs::path path = fs::path(result.dir) / name;
    // A name may contain folders, as in "frames/README"; they are made here, before the file is
    // opened.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << contents;
  }
  // Output capture lives beside the run folder so that it never shows among
  // the files the run itself writes.
  const std::string errpath = result.dir + ".stderr";
  const std::string outpath = result.dir + ".stdout";
  // Relative names among the arguments resolve in the run folder because of this cd, and so would
  // a relative program path.
  std::string command = "cd ";
  command += shellquote(result.dir);
  command += " && ";
  command += shellquote(program);
  for (const std::string& a : args) {
    command += ' ';
    command += shellquote(a);
  }
  command += " </dev/null >";
  command += shellquote(outpath);
  command += " 2>";
  command += shellquote(errpath);
  const int raw = std::system(command.c_str());
  // A program killed by a signal usually shows as 128 plus the signal number, since the shell
  // reports it that way; -1 means the shell itself did not exit normally.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.errtext = readtextfile(errpath);
  fs::remove(errpath);
  result.outtext = readtextfile(outpath);
  fs::remove(outpath);
  result.lines = splitlines(result.errtext);
  return result;
}

std::string scratchpath(const std::string& leaf)
{
  // Kept between calls, so the same leaf gives the same path each time and a test can name its
  // file again instead of storing the path.
  static std::string dir;
  if (dir.empty()) {
    std::string pattern = (fs::temp_directory_path() / "vornax-scratch-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) return (fs::temp_directory_path() / leaf).string();
    dir = buffer.data();
    rundirs().dirs.push_back(dir);
  }
  return dir + "/" + leaf;
}

Measured measurecommand(const std::string& dir, const std::string& command)
{
  Measured m;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // _exit skips static destructors. A plain exit in the child would run the Rundirs destructor
    // and delete the folders the parent still uses.
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return m;
  // The wall time includes the fork and the start of the shell.
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The last line: GNU time puts "Command exited with non-zero status N"
  // before it when the program fails.
  const std::vector<std::string> rss = splitlines(readtextfile(dir + "/rss.txt"));
  // Without rss.txt the text is empty, there are no lines, and maxrsskb keeps its -1.
  if (!rss.empty()) m.maxrsskb = std::atol(rss.back().c_str());
  m.errtext = readtextfile(dir + "/err.txt");
  return m;
}

std::string timedprefix() { return access("/usr/bin/time", X_OK) == 0 ? "/usr/bin/time -f %M -o rss.txt " : ""; }
