// Helpers for the command file tests: the reader's and validation's own lines
// cut out of a whole run, and in-process calls with the error stream captured.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/readcommands.h"
#include "support/capture.h"
#include "support/e2e.h"

// The lines after the first line equal to `from` up to (not including) the
// first later line equal to `to`; up to the end when `to` never comes.
inline std::vector<std::string> linesbetween(const RunResult& r, const std::string& from, const std::string& to)
{
  std::vector<std::string> out;
  const int start = r.lineindex(from);
  if (start < 0) return out;
  for (std::size_t i = static_cast<std::size_t>(start) + 1; i < r.lines.size(); ++i) {
    if (r.lines[i] == to) break;
    out.push_back(r.lines[i]);
  }
  return out;
}

// What the reader wrote on a run of vornax over the given command file text.
inline std::vector<std::string> readeroutput(const RunResult& r)
{
  std::vector<std::string> out = linesbetween(r, "Reading input from file vnx.inp", "Input okay, continuing.");
  if (!out.empty() && out.back() == "Input not found. Goodbye, cruel world.") out.pop_back();
  return out;
}

inline RunResult runcommands(const std::string& text) { return runvornax({{"vnx.inp", text}}, {"vnx.inp"}); }

struct Captured {
  bool ok = false;
  std::vector<std::string> lines;  // what was written to the error stream
};

// Runs f with std::cerr in its default format and captured; restores both.
inline Captured capturecerr(const std::function<bool()>& f)
{
  Captured c;
  CaptureErr capture;
  std::ios fresh(nullptr);
  std::cerr.copyfmt(fresh);
  c.ok = f();
  c.lines = capture.lines();
  return c;
}

// Writes the text to a temporary command file and reads it in-process.
inline Captured readtext(const std::string& text, Settings& settings, RunState& state)
{
  static int serial = 0;
  const std::filesystem::path path = scratchpath("commands-" + std::to_string(++serial) + ".inp");
  {
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  Captured c = capturecerr([&] { return readcommands(path.string(), settings, state); });
  std::filesystem::remove(path);
  return c;
}

inline Captured validate(Settings& settings, const RunState& state)
{
  return capturecerr([&] { return validation(settings, state); });
}
