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

// Puts one large buffer under std::cerr for the rest of the process. The
// stream is otherwise unbuffered and flushed after every piece, so a run of a
// million trials would spend its time in system calls. The text and its order
// are unchanged; it reaches the stream when the buffer fills, when std::cerr
// is flushed (every log line, every frame, before every exit) and when the
// process ends through exit.
void buffermessages();
// Sends whatever is buffered to the error stream now.
void flushmessages();
