// Diagnostic output: every message of the program goes through here to the
// standard error stream. The stream's number format is never saved or
// restored: once a vector has been written, later reals follow its fixed
// 8-decimal form until the run's own switches change it.
#pragma once

#include <iostream>

// Writes the pieces in order, then a line end.
template <class... Parts>
void say(const Parts&... parts)
{
  (std::cerr << ... << parts) << '\n';
}

// Writes the pieces with no line end (a line built from several steps).
template <class... Parts>
void saypart(const Parts&... parts)
{
  (std::cerr << ... << parts);
}

// Once the working structures exist: reals on the error stream get precision 3.
void setmessageprecision();
// At the first trial line of a run: reals on the error stream become fixed.
void setmessagefixed();
