// In-process capture of the error stream: std::cerr goes to a string while the
// capture lives; its buffer and its format are restored afterwards, so a test
// leaves the stream as it found it.
#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/text.h"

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
  std::vector<std::string> lines() const { return splitlines(text.str()); }

 private:
  std::ostringstream text;
  std::ios saved;
  std::streambuf* old;
};
