// Diagnostic output: the two later switches of the error stream's number
// format, and the error stream's buffer.
#include "core/messages.h"

#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <streambuf>
#include <vector>

void setmessageprecision() { std::cerr << std::setprecision(3); }

void setmessagefixed() { std::cerr << std::fixed; }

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
    return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), out));
  }

  int sync() override { return drain() && std::fflush(out) == 0 ? 0 : -1; }

 private:
  void reset() { setp(space.data(), space.data() + space.size()); }

  bool drain()
  {
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    const bool ok = n == 0 || std::fwrite(pbase(), 1, n, out) == n;
    // On a failed write the text is dropped rather than retried forever.
    reset();
    return ok;
  }

  std::FILE* out;
  std::vector<char> space;
};

// Never destroyed, so it outlives every static object whose destructor might
// still write a message, and the stream library's own flush of std::cerr at
// exit still finds it.
MessageBuffer* messagebuffer = nullptr;

}  // namespace

void buffermessages()
{
  if (messagebuffer != nullptr) return;
  messagebuffer = new MessageBuffer(stderr);
  std::cerr.flush();
  std::cerr.rdbuf(messagebuffer);
  // unitbuf would flush after every piece and undo the buffer.
  std::cerr.unsetf(std::ios::unitbuf);
  std::atexit(flushmessages);
}

void flushmessages()
{
  std::cerr.flush();
  if (messagebuffer != nullptr) messagebuffer->pubsync();
}
