// The log's whole-line writer: one write per flush, taken back when cut short.
#include "linefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vornax {

// Works piecewise: hashing "ab" and then "c" from that result equals hashing "abc" at once.
// writewhole relies on this to extend the hash flush by flush, reopenlinefile to check a file
// chunk by chunk.
std::uint64_t fnv1a(std::uint64_t hash, const char* bytes, std::size_t n)
{
  for (std::size_t i = 0; i < n; ++i) {
    // Through unsigned char, since a signed char above 0x7F would sign-extend and flip the upper
    // bits of the hash too.
    hash ^= static_cast<unsigned char>(bytes[i]);
    hash *= 1099511628211ULL;
  }
  return hash;
}

namespace {
bool linefilefailed(LineFileBuffer& b, int reason)
{
  if (b.error == 0) {
    // 0 means no failure in this field, so a failure without a reason is stored as EIO.
    b.error = reason != 0 ? reason : EIO;
    if (b.log != nullptr) say(*b.log, "ERROR: cannot write file ", b.name, ": ", std::strerror(b.error));
  }
  return false;
}

// Writes all of text at the end of the file, or nothing: a short write is cut
// back to where the file stood.
bool writewhole(LineFileBuffer& b, const std::string& text)
{
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(b.fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Taken before ftruncate, which can overwrite errno. A write of 0 bytes sets no errno and
      // counts as a full disk.
      const int reason = n < 0 ? errno : ENOSPC;
      // With length 1000 and 50 of 80 bytes written, the file is cut back to 1000.
      if (done > 0) {
        // Not checked: when even this fails, nothing else can be done.
        [[maybe_unused]] const int cut = ::ftruncate(b.fd, static_cast<off_t>(b.length));
      }
      return linefilefailed(b, reason);
    }
    done += static_cast<std::size_t>(n);
  }
  // Advanced only once all of text is in, so length and hash describe whole flushes.
  b.length += text.size();
  b.hash = fnv1a(b.hash, text.data(), text.size());
  return true;
}
}  // namespace

LineFileBuffer::int_type LineFileBuffer::overflow(int_type c)
{
  // The buffer sets no put area, so single characters arrive here one by one; eof carries none,
  // and not_eof reports success.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  pending += traits_type::to_char_type(c);
  return c;
}

std::streamsize LineFileBuffer::xsputn(const char* s, std::streamsize n)
{
  pending.append(s, static_cast<std::size_t>(n));
  return n;
}

// Returning -1 makes the stream's flush set badbit.
int LineFileBuffer::sync()
{
  if (error != 0 || fd < 0) {
    pending.clear();
    return -1;
  }
  if (pending.empty()) return 0;
  const bool ok = writewhole(*this, pending);
  // Dropped after a failure too, so failed text is never retried.
  pending.clear();
  return ok ? 0 : -1;
}

bool openlinefile(Messages& log, LineFile& file, const std::string& filename)
{
  LineFileBuffer& b = file.buffer;
  b.log = &log;
  b.name = filename;
  b.length = 0;
  b.hash = fnv1abasis;
  b.pending.clear();
  b.error = 0;
  b.fd = ::open(filename.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  if (b.fd < 0) return linefilefailed(b, errno);
  file.stream.clear();
  return true;
}

bool reopenlinefile(Messages& log, LineFile& file, const std::string& filename, std::uint64_t length,
                    std::uint64_t hash)
{
  LineFileBuffer& b = file.buffer;
  b.log = &log;
  b.name = filename;
  b.pending.clear();
  b.error = 0;
  // pread leaves the file offset at 0; O_APPEND is what puts later writes after the kept part.
  b.fd = ::open(filename.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  if (b.fd < 0) return linefilefailed(b, errno);
  // The kept part is read back to be sure it is the text the run wrote.
  std::uint64_t got = 0;
  std::uint64_t h = fnv1abasis;
  std::vector<char> chunk(1 << 16);
  while (got < length) {
    // For a length of 100000 the reads ask for 65536 and then 34464 bytes.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), length - got));
    const ssize_t n = ::pread(b.fd, chunk.data(), want, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    h = fnv1a(h, chunk.data(), static_cast<std::size_t>(n));
    got += static_cast<std::uint64_t>(n);
  }
  if (got < length || h != hash) {
    say(log, "ERROR: the log ", filename, " is not the one the checkpoint was made with (its first ", length,
        " bytes differ or are missing).");
    ::close(b.fd);
    b.fd = -1;
    // Set directly because the message is already out; it makes later flushes fail.
    b.error = EINVAL;
    return false;
  }
  if (::ftruncate(b.fd, static_cast<off_t>(length)) != 0) return linefilefailed(b, errno);
  b.length = length;
  b.hash = hash;
  file.stream.clear();
  return true;
}

bool closelinefile(LineFile& file)
{
  LineFileBuffer& b = file.buffer;
  // Must precede the look at error, as this last flush may be what fails.
  file.stream.flush();
  bool ok = b.error == 0;
  if (b.fd >= 0) {
    if (::close(b.fd) != 0 && ok) ok = linefilefailed(b, errno);
    b.fd = -1;
  }
  return ok;
}

}  // namespace vornax
