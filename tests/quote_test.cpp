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
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"e\xCC\x81", "\"e\\u{301}\""},                            // combining acute accent
      {"\xE0\xA4\x95\xE0\xA5\x8D", "\"\xE0\xA4\x95\\u{94d}\""},  // virama
      {"\xC2\xA0", "\"\\u{a0}\""},                               // no-break space
      {"\xC2\x85", "\"\\u{85}\""},                               // C1 control
      {"\xE2\x80\x8B", "\"\\u{200b}\""},                         // zero-width space
      {"\xE2\x80\xA8", "\"\\u{2028}\""},                         // line separator
      {"\xEE\x80\x80", "\"\\u{e000}\""},                         // private use
      {"\xCD\xB8", "\"\\u{378}\""},                              // unassigned
      {"\xF3\xA0\x80\x81", "\"\\u{e0001}\""},                    // language tag
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},                      // replacement character
      {"\xF0\x90\x80\x80", "\"\xF0\x90\x80\x80\""},  // U+10000, the first four-byte form
      {"\xF0\x90\x80\x8C", "\"\\u{1000c}\""},          // unassigned, four bytes
      {"\xFF", "\"\xEF\xBF\xBD\""},                              // invalid byte
  };
  for (const Case& c : cases) EXPECT_EQ(quote_text(c.text), c.quoted) << c.text;
}

TEST(QuoteTextTest, QuotingTwiceEscapesAgain) {
  EXPECT_EQ(quote_text(quote_text("a\"b\\c\n")), "\"\\\"a\\\\\\\"b\\\\\\\\c\\\\n\\\"\"");
}

}  // namespace
