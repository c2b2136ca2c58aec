// In-process capture of the error stream: std::cerr goes to a string while the
// capture lives; its buffer and its format are restored afterwards, so a test
// leaves the stream as it found it.
#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

class CaptureErr {
 public:
  CaptureErr() : saved(nullptr), old(std::cerr.rdbuf(text.rdbuf())) { saved.copyfmt(std::cerr); }
  ~CaptureErr()
  {
    std::cerr.rdbuf(old);
    std::cerr.copyfmt(saved);
  }
  CaptureErr(const CaptureErr&) = delete;
  CaptureErr& operator=(const CaptureErr&) = delete;

  std::string str() const { return text.str(); }
  std::vector<std::string> lines() const
  {
    std::vector<std::string> out;
    std::istringstream split(text.str());
    for (std::string line; std::getline(split, line);) out.push_back(line);
    return out;
  }

 private:
  std::ostringstream text;
  std::ios saved;
  std::streambuf* old;
};
