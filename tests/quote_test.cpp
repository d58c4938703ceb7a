// SPDX-License-Identifier: BSD-2-Clause
#include "quote.h"

#include "gtest/gtest.h"

namespace {

TEST(QuoteTextTest, EscapesWhatIsNotPrintable) {
  struct Case {
    std::string text, quoted;
  } cases[] = {
      {"", "\"\""},
      {"No such file or directory", "\"No such file or directory\""},
      {"back\\slash \"quoted\" it's", "\"back\\\\slash \\\"quoted\\\" it's\""},
      {"tab\tcr\rlf\n", "\"tab\\tcr\\rlf\\n\""},
      {std::string("nul\0", 4), "\"nul\\0\""},
      {"\x01\x1b\x7f", "\"\\u{1}\\u{1b}\\u{7f}\""},
      // The ends of the ASCII rule, and the step from it to the tables.
      {"\x1f \x7e", "\"\\u{1f} ~\""},
      {"\xC2\x80\xC2\x9f\xC2\xa1", "\"\\u{80}\\u{9f}\xC2\xA1\""},
      // A range of the tables (U+0378 to U+0379) at both ends and beside
      // them, and the last range, which runs to the end of Unicode.
      {"\xCD\xB7\xCD\xB8\xCD\xB9\xCD\xBA", "\"\xCD\xB7\\u{378}\\u{379}\xCD\xBA\""},
      {"\xF4\x8F\xBF\xBF", "\"\\u{10ffff}\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"e\xCC\x81", "\"e\\u{301}\""},                            // combining acute accent
      {"\xE0\xA4\x95\xE0\xA5\x8D", "\"\xE0\xA4\x95\\u{94d}\""},  // virama
      {"\xC2\xA0", "\"\\u{a0}\""},                               // no-break space
      {"\xC2\x85", "\"\\u{85}\""},                               // C1 control
      {"\xE2\x80\x8B", "\"\\u{200b}\""},                         // zero-width space
      {"\xE2\x80\xA8", "\"\\u{2028}\""},                         // line separator
      {"\xEE\x80\x80", "\"\\u{e000}\""},                         // private use
      {"\xF3\xA0\x80\x81", "\"\\u{e0001}\""},                    // language tag
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},                      // replacement character
      {"\xF0\x90\x80\x80", "\"\xF0\x90\x80\x80\""},  // U+10000, the first four-byte form
      {"\xF0\x90\x80\x8C", "\"\\u{1000c}\""},        // unassigned, four bytes
      {"\xFF", "\"\xEF\xBF\xBD\""},                  // invalid byte
  };
  for (const Case& c : cases) EXPECT_EQ(quote_text(c.text), c.quoted) << c.text;
}

TEST(QuoteTextTest, QuotingTwiceEscapesAgain) {
  EXPECT_EQ(quote_text(quote_text("a\"b\\c\n")), "\"\\\"a\\\\\\\"b\\\\\\\\c\\\\n\\\"\"");
}

}  // namespace
