// Diagnostic output: every message of the program goes through a message
// sink (Messages) to its stream, by default the standard error stream.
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
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <type_traits>

namespace vornax {

// The text as it is shown in a message (see above).
std::string escapedtext(std::string_view text);

// How much of one input line a message quotes (the CIF echo, "Skipping
// line ...", "Read line ..."): 1024 bytes. A longer line is quoted up to
// there and followed by " [cut: N more bytes]", so a file of very long lines
// cannot flood the error stream.
inline constexpr std::size_t longestquote = 1024;
std::string cutquote(std::string_view line);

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

// The message sink: every diagnostic goes to its stream, one line per say.
// The driver owns one and passes it to whoever reports; a test gives its own
// (one writing to a string). The number format is the stream's own state,
// never saved or restored: once a vector has been written, later reals follow
// its fixed 8-decimal form until setmessageprecision and setmessagefixed
// change it. The default sink writes to the standard error stream.
struct Messages {
  std::ostream* out = &std::cerr;
  // The large buffer buffermessages put under *out, given back when the sink
  // ends; null until then.
  std::unique_ptr<std::streambuf> buffer;
  std::streambuf* unbuffered = nullptr;
  // While held (holdmessages), the text collects here instead, and the
  // stream's own buffer waits in heldfrom.
  std::unique_ptr<std::streambuf> held;
  std::streambuf* heldfrom = nullptr;

  Messages() = default;
  explicit Messages(std::ostream& stream) : out(&stream) {}
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;
  ~Messages();
};

// Writes the pieces in order, then a line end.
template <class... Parts>
void say(Messages& log, const Parts&... parts)
{
  (messagedetail::writepart(*log.out, parts), ...);
  *log.out << '\n';
}

// Writes the pieces with no line end (a line built from several steps).
template <class... Parts>
void saypart(Messages& log, const Parts&... parts)
{
  (messagedetail::writepart(*log.out, parts), ...);
}

// Once the working structures exist: reals in messages get precision 3.
void setmessageprecision(Messages& log);
// At the first trial line of a run: reals in messages become fixed.
void setmessagefixed(Messages& log);

// Puts one large buffer under the sink's stream until the sink ends. The
// error stream is otherwise unbuffered and flushed after every piece, so a
// run of a million trials would spend its time in system calls. The text and
// its order are unchanged; it reaches the stream when the buffer fills, when
// flushmessages is called (every log line, every frame, before every exit of
// the driver) and when the sink ends.
void buffermessages(Messages& log);
// Sends whatever is buffered to the sink's stream now.
void flushmessages(Messages& log);
// The errno of the first write of the buffer buffermessages put under the
// sink's stream that failed (a redirected error stream on a full disk), or 0.
int messagewritefailure(const Messages& log);
// The file the error stream writes to, as the system names it, or "the
// standard error stream" when it cannot tell.
std::string errorstreamname();

// Holds back everything said from here on (the number format still applies
// and still changes), until releasemessages shows the held text or drops it.
// A quiet run holds each trial's text and drops it.
void holdmessages(Messages& log);
void releasemessages(Messages& log, bool show);

}  // namespace vornax
