// Helpers for the command file tests: the reader's and validation's own lines
// cut out of a whole run, and in-process calls with their messages captured.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <vornax/app/readcommands.h>
#include "support/capture.h"
#include "support/e2e.h"

using namespace vornax;

// What the reader wrote on a run of vornax over the given command file text.
inline std::vector<std::string> readeroutput(const RunResult& r)
{
  std::vector<std::string> out = linesbetween(r.lines, "Reading input from file vnx.inp", "Input okay, continuing.");
  if (!out.empty() && out.back() == "Input not found. Goodbye, cruel world.") out.pop_back();
  return out;
}

inline RunResult runcommands(const std::string& text) { return runvornax({{"vnx.inp", text}}, {"vnx.inp"}); }

struct Captured {
  bool ok = false;
  std::vector<std::string> lines;  // what was written to the error stream
};

// Runs f with a sink of its own, in the default format, and keeps its lines.
inline Captured capturecerr(const std::function<bool(Messages&)>& f)
{
  Captured c;
  CaptureErr capture;
  c.ok = f(capture.log);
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
  Captured c = capturecerr([&](Messages& log) { return readcommands(log, path.string(), settings, state); });
  std::filesystem::remove(path);
  return c;
}

inline Captured validate(Settings& settings, const RunState& state)
{
  return capturecerr([&](Messages& log) { return validation(log, settings, state); });
}
