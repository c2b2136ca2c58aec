// Diagnostic output: the escaping of text pieces, the two later switches of
// the error stream's number format, and the error stream's buffer.
#include "messages.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <streambuf>
#include <vector>

namespace vornax {

namespace {

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 character at text[i] that is not a C1
// control (U+0080 to U+009F, which some terminals obey like escapes), or 0.
std::size_t utf8length(std::string_view text, std::size_t i)
{
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = at(i);
  std::size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    if (lead == 0xC2) low = 0xA0;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (!continuation(at(i + k))) return 0;
  return n;
}

void appendescaped(std::string& out, std::string_view text)
{
  static const char hex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n') {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t n = c >= 0x80 ? utf8length(text, i) : 0;
    if (n > 0) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 0xF];
    ++i;
  }
}

}  // namespace

bool messagedetail::plaintext(std::string_view text)
{
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (!((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n')) return false;
  }
  return true;
}

void messagedetail::writetext(std::ostream& out, std::string_view text)
{
  if (plaintext(text)) {
    out << text;
    return;
  }
  std::string shown;
  appendescaped(shown, text);
  out << shown;
}

std::string escapedtext(std::string_view text)
{
  std::string shown;
  appendescaped(shown, text);
  return shown;
}

std::string cutquote(std::string_view line)
{
  if (line.size() <= longestquote) return std::string(line);
  return std::string(line.substr(0, longestquote)) + " [cut: " + std::to_string(line.size() - longestquote) +
         " more bytes]";
}

void setmessageprecision(Messages& log) { *log.out << std::setprecision(3); }

void setmessagefixed(Messages& log) { *log.out << std::fixed; }

namespace {

// 256 KiB: a few thousand trial lines per write.
constexpr std::size_t messagebuffersize = std::size_t{1} << 18;

// A put area in front of the C error stream (unbuffered itself), emptied in
// one write when it fills or on sync.
class MessageBuffer : public std::streambuf {
 public:
  explicit MessageBuffer(std::FILE* target) : out(target), space(messagebuffersize) { reset(); }

 protected:
  int_type overflow(int_type c) override
  {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override
  {
    if (n <= epptr() - pptr()) {
      traits_type::copy(pptr(), s, static_cast<std::size_t>(n));
      pbump(static_cast<int>(n));
      return n;
    }
    // A piece longer than the room left: empty the buffer, then take the
    // piece whole when it fits, else write it straight through.
    if (!drain()) return 0;
    if (n <= epptr() - pptr()) return xsputn(s, n);
    const std::size_t wrote = std::fwrite(s, 1, static_cast<std::size_t>(n), out);
    if (wrote != static_cast<std::size_t>(n)) failed(errno);
    return static_cast<std::streamsize>(wrote);
  }

  int sync() override
  {
    if (!drain()) return -1;
    if (std::fflush(out) != 0) {
      failed(errno);
      return -1;
    }
    return 0;
  }

 public:
  int failure = 0;  // errno of the first write that failed

 private:
  void failed(int reason)
  {
    if (failure == 0) failure = reason != 0 ? reason : EIO;
  }

 private:
  void reset() { setp(space.data(), space.data() + space.size()); }

  bool drain()
  {
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    const bool ok = n == 0 || std::fwrite(pbase(), 1, n, out) == n;
    if (!ok) failed(errno);
    // On a failed write the text is dropped rather than retried forever.
    reset();
    return ok;
  }

  std::FILE* out;
  std::vector<char> space;
};

}  // namespace

void buffermessages(Messages& log)
{
  if (log.buffer) return;
  log.out->flush();
  // The buffer writes to the C error stream (unbuffered itself): the sink's
  // stream is the error stream whenever the program buffers it.
  log.buffer = std::make_unique<MessageBuffer>(stderr);
  log.unbuffered = log.out->rdbuf(log.buffer.get());
  // unitbuf would flush after every piece and undo the buffer.
  log.out->unsetf(std::ios::unitbuf);
}

void flushmessages(Messages& log)
{
  log.out->flush();
  if (log.buffer) log.buffer->pubsync();
}

int messagewritefailure(const Messages& log)
{
  const auto* buffer = dynamic_cast<const MessageBuffer*>(log.buffer.get());
  return buffer != nullptr ? buffer->failure : 0;
}

std::string errorstreamname()
{
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/fd/2", path, sizeof path - 1);
  if (n <= 0) return "the standard error stream";
  return std::string(path, static_cast<std::size_t>(n));
}

namespace {
// Text held back while the sink is held: kept until the hold ends, then
// shown or dropped. Its buffer is reused, so holding costs no allocation.
class HeldText : public std::streambuf {
 public:
  std::string text;

 protected:
  int_type overflow(int_type c) override
  {
    if (!traits_type::eq_int_type(c, traits_type::eof())) text += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override
  {
    text.append(s, static_cast<std::size_t>(n));
    return n;
  }
};
}  // namespace

void holdmessages(Messages& log)
{
  if (log.heldfrom != nullptr) return;
  if (!log.held) log.held = std::make_unique<HeldText>();
  auto& held = static_cast<HeldText&>(*log.held);
  held.text.clear();
  log.heldfrom = log.out->rdbuf(&held);
}

void releasemessages(Messages& log, bool show)
{
  if (log.heldfrom == nullptr) return;
  auto& held = static_cast<HeldText&>(*log.held);
  log.out->rdbuf(log.heldfrom);
  log.heldfrom = nullptr;
  if (show) *log.out << held.text;
  held.text.clear();
}

Messages::~Messages()
{
  releasemessages(*this, true);
  if (!buffer) return;
  flushmessages(*this);
  out->rdbuf(unbuffered);
}

}  // namespace vornax
