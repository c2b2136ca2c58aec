// Runs of the real program that a test stops and resumes: started in a
// directory with its error stream in a file, waited for, and their logs
// with the clock lines masked.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "support/e2e.h"

// vornax in dir with args, its error stream in err; the pid.
inline pid_t startvornax(const std::string& dir, const std::vector<std::string>& args, const std::string& err)
{
  std::vector<std::string> words{VORNAX_EXE};
  words.insert(words.end(), args.begin(), args.end());
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(e, 2);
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

// Its exit status, or 1000 + the signal that ended it.
inline int finishvornax(pid_t pid)
{
  int raw = 0;
  waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + WTERMSIG(raw);
}

inline std::string maskedclock(const std::string& text)
{
  std::string t = std::regex_replace(text, std::regex("End MCRUN time:[0-9]+\n"), "End MCRUN time:T\n");
  return std::regex_replace(t, std::regex("Elapsed run time -?[0-9]+\n"), "Elapsed run time E\n");
}
