// Diagnostic output: the escaping of text pieces, and the two later switches
// of the error stream's number format.
#include "core/messages.h"

#include <iomanip>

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
    if ((c >= 0x20 && c < 0x7F) || c == '\t') {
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
    if (!((c >= 0x20 && c < 0x7F) || c == '\t')) return false;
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

void setmessageprecision() { std::cerr << std::setprecision(3); }

void setmessagefixed() { std::cerr << std::fixed; }
