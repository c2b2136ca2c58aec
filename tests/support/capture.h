// A message sink for a test: what the code under test reports goes to a
// string instead of the error stream. Hand "capture.log" to the functions
// called while it lives; each capture starts with a stream in its default
// number format, as the program's own sink starts.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include <vornax/core/messages.h>

#include "support/text.h"

class CaptureErr {
 public:
  CaptureErr() : log(text) {}
  CaptureErr(const CaptureErr&) = delete;
  CaptureErr& operator=(const CaptureErr&) = delete;

  std::string str() const { return text.str(); }
  std::vector<std::string> lines() const { return splitlines(text.str()); }

 private:
  std::ostringstream text;

 public:
  vornax::Messages log;  // the sink the test hands on
};
