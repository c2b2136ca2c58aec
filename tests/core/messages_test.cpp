// The escaping of text pieces in messages: input files can hold any bytes,
// and none may reach the terminal as a control sequence.
#include <gtest/gtest.h>

#include <string>

#include <vornax/core/messages.h>
#include "support/capture.h"

using namespace vornax;

struct EscapeCase {
  const char* what;
  std::string text, shown;
};

TEST(Messages, TextPiecesShowControlBytesEscaped)
{
  const EscapeCase cases[] = {
      {"printable ASCII", "_cell_length_a 10.0(2) 'x, y' \\ ~", "_cell_length_a 10.0(2) 'x, y' \\ ~"},
      {"tab kept", "a\tb", "a\tb"},
      {"escape sequence", "\x1b[2J", "\\x1b[2J"},
      {"carriage return, bell, delete", "a\r\x07\x7f", "a\\x0d\\x07\\x7f"},
      {"NUL", std::string("a\0b", 3), "a\\x00b"},
      {"line feed inside a piece (a table of several lines)", "a\nb", "a\nb"},
      {"UTF-8 text kept", "\xc3\x85ngstr\xc3\xb6m \xe2\x80\x93 \xf0\x9f\x98\x80", "\xc3\x85ngstr\xc3\xb6m \xe2\x80\x93 \xf0\x9f\x98\x80"},
      {"a C1 control in UTF-8 (CSI)", "\xc2\x9b" "2J", "\\xc2\\x9b2J"},
      {"no-break space, the first after C1", "\xc2\xa0", "\xc2\xa0"},
      {"lone bytes", "\xff\xfe\x80", "\\xff\\xfe\\x80"},
      {"a cut-off character", "\xe2\x82", "\\xe2\\x82"},
      {"an overlong form", "\xc0\xaf", "\\xc0\\xaf"},
      {"an overlong three-byte form", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(escapedtext(c.text), c.shown);
    CaptureErr err;
    say(err.log, "[", c.text, "]");
    EXPECT_EQ(err.str(), "[" + c.shown + "]\n");
  }
}

// Every kind of piece goes through the same rule: literals, strings, single
// characters; numbers and vectors are written as before.
TEST(Messages, EveryKindOfTextPieceIsEscaped)
{
  CaptureErr err;
  const std::string s = "s\x1b";
  const char* p = "p\x1b";
  say(err.log, "l\x1b", s, p, '\x1b', 'c', 42, " ", 1.5);
  saypart(err.log, std::string_view("v\x1b"));
  say(err.log);
  EXPECT_EQ(err.str(), "l\\x1bs\\x1bp\\x1b\\x1bc42 1.5\nv\\x1b\n");
}
