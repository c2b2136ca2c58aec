// Diagnostic output: every message of the program goes through here to the
// standard error stream. The stream's number format is never saved or
// restored: once a vector has been written, later reals follow its fixed
// 8-decimal form until the run's own switches change it.
//
// Text pieces often quote input files, which can hold any bytes (a binary
// file given as a CIF): control bytes other than tab and line feed, and bytes
// that form no UTF-8 character, are written as \xHH (lower-case hex), so no
// input can drive the terminal. Printable ASCII, tabs and well-formed UTF-8
// text pass unchanged. A line feed never comes from an input line (files are
// read line by line), so it passes too: the program's own tables of several
// lines (a potential's graph) are written as one piece.
#pragma once

#include <iostream>
#include <string>
#include <string_view>
#include <type_traits>

// The text as it is shown in a message (see above).
std::string escapedtext(std::string_view text);

namespace messagedetail {
bool plaintext(std::string_view text);
void writetext(std::ostream& out, std::string_view text);

template <class Part>
void writepart(std::ostream& out, const Part& part)
{
  if constexpr (std::is_same_v<Part, char>)
    writetext(out, std::string_view(&part, 1));
  else if constexpr (std::is_convertible_v<const Part&, std::string_view>)
    writetext(out, std::string_view(part));
  else
    out << part;
}
}  // namespace messagedetail

// Writes the pieces in order, then a line end.
template <class... Parts>
void say(const Parts&... parts)
{
  (messagedetail::writepart(std::cerr, parts), ...);
  std::cerr << '\n';
}

// Writes the pieces with no line end (a line built from several steps).
template <class... Parts>
void saypart(const Parts&... parts)
{
  (messagedetail::writepart(std::cerr, parts), ...);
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
// The errno of the first write to the error stream that failed since
// buffermessages (a redirected error stream on a full disk), or 0.
int messagewritefailure();

// Holds back everything written to the error stream from here on (its number
// format still applies and still changes), until releasemessages shows the
// held text or drops it. A quiet run holds each trial's text and drops it.
void holdmessages();
void releasemessages(bool show);
// The file the error stream writes to, as the system names it, or "the
// standard error stream" when it cannot tell.
std::string errorstreamname();
