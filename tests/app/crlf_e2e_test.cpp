// Windows line ends: every structure of data/ and the command, bond and
// potential files of every example, copied with CR LF line ends, give the
// very files their LF forms give, and the same messages but for one NOTE per
// file read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace {

namespace fs = std::filesystem;

std::string crlf(const std::string& text)
{
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool iscrlfnote(const std::string& line)
{
  return line.rfind("NOTE: ", 0) == 0 &&
         line.find(" has CR LF (Windows) line ends; each line is read without its carriage return.") != std::string::npos;
}

// Lines that name the clock (a run's start, end and elapsed time) differ
// from run to run whatever the input.
std::vector<std::string> steady(const std::vector<std::string>& lines)
{
  std::vector<std::string> kept;
  for (const std::string& l : lines) {
    std::string lower = l;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // A run without a seed line takes the clock's, which moves between the two
    // runs; a seeded run's files, compared byte for byte, would show a wrong seed.
    if (lower.rfind("initiating mersenne twister with seed ", 0) == 0) continue;
    if (lower.find("time") == std::string::npos) kept.push_back(l);
  }
  return kept;
}

bool isinputkind(const fs::path& p)
{
  const std::string ext = p.extension().string();
  return ext == ".inp" || ext == ".pot" || ext == ".bonds" || ext == ".bondlist";
}

std::string shellquote(const std::string& word)
{
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

int runin(const fs::path& dir, const std::string& inp)
{
  int status = 0;
  runcommand("cd " + shellquote(dir.string()) + " && " + shellquote(VORNAX_EXE) + " " + shellquote(inp) + " 2> " +
                 shellquote(inp + ".err"),
             status);
  return status;
}

std::map<std::string, std::string> contents(const fs::path& dir)
{
  std::map<std::string, std::string> all;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) all[entry.path().filename().string()] = readtextfile(entry.path().string());
  return all;
}

// The CR LF folder against the LF folder after a step: the converted inputs
// read back to their LF form, the error streams agree but for the notes, and
// every other file is the same byte for byte.
void expectsame(const fs::path& lf, const fs::path& cr, const std::set<std::string>& converted)
{
  const auto a = contents(lf), b = contents(cr);
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [name, text] : a) {
    SCOPED_TRACE(name);
    ASSERT_EQ(b.count(name), 1u);
    const std::string& other = b.at(name);
    if (converted.count(name) != 0) {
      EXPECT_EQ(crlf(text), other);
    } else if (name.size() > 4 && name.substr(name.size() - 4) == ".err") {
      std::vector<std::string> notes, rest;
      for (const std::string& l : splitlines(other)) (iscrlfnote(l) ? notes : rest).push_back(l);
      EXPECT_FALSE(notes.empty());
      EXPECT_EQ(steady(rest), steady(splitlines(text)));
    } else if (name.find(".log") != std::string::npos) {
      EXPECT_EQ(steady(splitlines(other)), steady(splitlines(text)));
    } else {
      EXPECT_EQ(other, text);
    }
  }
}

// Turns every command, bond and potential file of the folder to CR LF.
void convert(const fs::path& dir, std::set<std::string>& converted)
{
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (!isinputkind(entry.path()) || converted.count(name) != 0) continue;
    const std::string text = readtextfile(entry.path().string());
    std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << crlf(text);
    converted.insert(name);
  }
}

}  // namespace

TEST(CarriageReturns, EveryExampleRunsAlikeWithCrLfInputs)
{
  int examples = 0;
  for (const auto& example : fs::directory_iterator(std::string(VORNAX_SOURCE_DIR) + "/examples")) {
    if (!example.is_directory()) continue;
    SCOPED_TRACE(example.path().filename().string());
    // A folder of command files (the library example is a program of its own).
    bool hascommands = false;
    for (const auto& entry : fs::directory_iterator(example.path())) hascommands |= entry.path().extension() == ".inp";
    if (!hascommands) continue;
    ++examples;
    const fs::path lf = scratchpath("crlf-lf-" + example.path().filename().string());
    const fs::path cr = scratchpath("crlf-cr-" + example.path().filename().string());
    fs::copy(example.path(), lf, fs::copy_options::recursive);
    fs::copy(example.path(), cr, fs::copy_options::recursive);
    std::vector<std::string> steps;
    for (const auto& entry : fs::directory_iterator(lf))
      if (entry.path().extension() == ".inp") steps.push_back(entry.path().filename().string());
    std::sort(steps.begin(), steps.end());
    std::set<std::string> converted;
    for (const std::string& step : steps) {
      SCOPED_TRACE(step);
      // Files an earlier step wrote (bond files) are converted before the
      // step that reads them.
      convert(cr, converted);
      const int status = runin(lf, step);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(runin(cr, step), status);
      expectsame(lf, cr, converted);
    }
  }
  EXPECT_GE(examples, 4);
}

TEST(CarriageReturns, EveryDataStructureReadsAlikeWithCrLf)
{
  const std::string commands =
      "element\nzn 1.1 metal\ncu 1.2 metal\nzr 1.5 metal\nv 1.3 metal\nn 0.8 reactive\no 0.7 reactive\nc 0.7\n"
      "h 0.4\n/element\ninput\nstructure x.cif\n/input\npoly\ntet zn n 2.0\noct zr o 2.2\nsqu cu o 2.0\n/poly\n"
      "bond within 1.6\nc c n h o\nn c\n/bond\noption\nseed 1\n/option\noutput\nstructure s.cif\nbonding b.txt\npoly p.txt\nclusters c.txt\n"
      "/output\n";
  int files = 0;
  for (const char* folder : {"p1", "original"}) {
    for (const auto& entry : fs::directory_iterator(datapath(folder))) {
      if (entry.path().extension() != ".cif") continue;
      SCOPED_TRACE(entry.path().string());
      ++files;
      const std::string cif = readtextfile(entry.path().string());
      RunResult plain = runvornax({{"vnx.inp", commands}, {"x.cif", cif}}, {"vnx.inp"});
      RunResult windows = runvornax({{"vnx.inp", crlf(commands)}, {"x.cif", crlf(cif)}}, {"vnx.inp"});
      EXPECT_EQ(windows.status, plain.status);
      std::vector<std::string> rest;
      int notes = 0;
      for (const std::string& l : windows.lines) {
        if (iscrlfnote(l))
          ++notes;
        else
          rest.push_back(l);
      }
      EXPECT_EQ(notes, 2);  // the command file and the CIF
      EXPECT_EQ(rest, plain.lines);
      for (const char* out : {"s.cif", "b.txt", "p.txt", "c.txt"}) {
        EXPECT_EQ(windows.exists(out), plain.exists(out)) << out;
        EXPECT_EQ(windows.file(out), plain.file(out)) << out;
      }
    }
  }
  EXPECT_GE(files, 17);
}
