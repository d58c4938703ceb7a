// SPDX-License-Identifier: BSD-2-Clause
#include "utf8.h"

#include <string.h>

#include <memory>
#include <string>

#include "gtest/gtest.h"

namespace {

// Hands `size` bytes to `decoder` from a heap buffer of exactly that size,
// so that the sanitized builds report a read past the end of a piece.
void decode_exactly(LossyDecoder* decoder, const char* bytes, size_t size) {
  std::unique_ptr<char[]> piece(new char[size]);
  if (size > 0) memcpy(piece.get(), bytes, size);
  decoder->decode(piece.get(), size);
}

// The same bytes in pieces, cut once anywhere or one byte at a time, give
// the same text.
void expect_same_in_pieces(const std::string& bytes, const std::string& text) {
  for (size_t cut = 0; cut <= bytes.size() + 1; ++cut) {
    std::string decoded;
    LossyDecoder decoder(
        [&decoded](const char* piece, size_t size) { decoded.append(piece, size); });
    if (cut <= bytes.size()) {
      decode_exactly(&decoder, bytes.data(), cut);
      decode_exactly(&decoder, bytes.data() + cut, bytes.size() - cut);
    } else {
      for (char byte : bytes) decode_exactly(&decoder, &byte, 1);
    }
    decoder.finish();
    EXPECT_EQ(decoded, text) << bytes << " cut at " << cut;
  }
}

const char kReplacement[] = "\xEF\xBF\xBD";

TEST(DecodeLossyTest, ReplacesEachMaximalInvalidPart) {
  const std::string r = kReplacement;
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"", ""},
      {"git-2.43.0", "git-2.43.0"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {kReplacement, kReplacement},  // a real U+FFFD is kept as it is
      {"\xFF", r},
      {"a\xC3", "a" + r},                        // cut short
      {"\xE2\x82z", r + "z"},                    // one for the whole prefix
      {"\x7F", "\x7F"},                          // the last ASCII byte
      {"\xC0\xAF", r + r},                       // overlong lead
      {"\xC1\xBF", r + r},                       // the last overlong two-byte lead
      {"\xC2\x80\xC3\xBF", "\xC2\x80\xC3\xBF"},  // the ends of the continuation range
      {"\xC3\x7F", r + "\x7F"},                  // just below a continuation byte
      {"\xC3\xC0", r + r},                       // just above one
      {"\xE2\x82\x7F", r + "\x7F"},              // the same beside a later continuation byte
      {"\xE2\x82\xC0", r + r},
      {"\xED\x9F\xBF\xEE\x80\x80", "\xED\x9F\xBF\xEE\x80\x80"},  // beside the surrogates
      {"\xE0\x80\x80", r + r + r},                               // overlong three-byte form
      {"\xE0\x9F\xBF", r + r + r},          // the longest overlong three-byte form
      {"\xF0\x8F\xBF\xBF", r + r + r + r},  // the longest overlong four-byte form
      {"\xED\xA0\x80", r + r + r},          // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      // The first and the last four-byte lead, and the byte after the last.
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"\xF5\x80\x80\x80", r + r + r + r},
      {"\xF0\x9F\x98", r},  // four-byte form cut short
      {"a\x80"
       "b\xC3\xA9",
       "a" + r + "b\xC3\xA9"},  // a lone continuation
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
      {"\xF0\x9F\x98\x80\xF0\x9F\xC3\xA9", "\xF0\x9F\x98\x80" + r + "\xC3\xA9"},
      {"\xE2\x82\xAC\xFF\xE2\x82", "\xE2\x82\xAC" + r + r},
      // Cut after its lead, a sequence is completed by a piece that goes on
      // with valid text before a fault.
      {"\xC3\xA9"
       "abc\xFF",
       "\xC3\xA9"
       "abc" +
           r},
      {"\xC3\xC3\xA9\xF4", r + "\xC3\xA9" + r},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_lossy(c.bytes), c.text) << c.bytes;
    expect_same_in_pieces(c.bytes, c.text);
  }
}

// Valid text is checked a word at a time: a non-ASCII byte, valid or not,
// is found at every offset within and across words.
TEST(DecodeLossyTest, FindsANonAsciiByteAtEveryOffset) {
  const std::string r = "\xEF\xBF\xBD";
  for (size_t at = 0; at <= 40; ++at) {
    const std::string before(at, 'a'), after(40, 'b');
    for (const std::string& valid : {std::string("\xC3\xA9"), std::string("\xF0\x9F\x98\x80")}) {
      EXPECT_EQ(decode_lossy(before + valid + after), before + valid + after) << at;
      expect_same_in_pieces(before + valid + after, before + valid + after);
    }
    for (const std::string& invalid :
         {std::string("\xFF"), std::string("\x80"), std::string("\xC3")}) {
      EXPECT_EQ(decode_lossy(before + invalid + after), before + r + after) << at;
      expect_same_in_pieces(before + invalid + after, before + r + after);
    }
  }
}

// finish ends a sequence cut short once: a second finish adds nothing, and
// what comes after it starts afresh rather than completing that sequence.
TEST(DecodeLossyTest, FinishForgetsTheCutSequence) {
  const std::string r = kReplacement;
  std::string decoded;
  LossyDecoder decoder([&decoded](const char* piece, size_t size) { decoded.append(piece, size); });
  decode_exactly(&decoder, "a\xC3", 2);
  decoder.finish();
  decoder.finish();
  EXPECT_EQ(decoded, "a" + r);
  decode_exactly(&decoder, "\xA9", 1);
  decoder.finish();
  EXPECT_EQ(decoded, "a" + r + r);
}

TEST(NextCodePointTest, DecodesEachLength) {
  struct Case {
    std::string bytes;
    uint32_t code_point;
    size_t length;
  } cases[] = {
      {"A", 0x41, 1},
      {"\x7F", 0x7F, 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xF1\x80\x80\x80", 0x40000, 4},
      {"\xEF\xBF\xBF", 0xFFFF, 3},
      {"\xE0\xA0\x80", 0x800, 3},
      {"\xDF\xBF", 0x7FF, 2},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xF5", 0xFFFD, 1},
  };
  for (const Case& c : cases) {
    uint32_t code_point = 0;
    EXPECT_EQ(next_code_point(c.bytes, 0, &code_point), c.length) << c.bytes;
    EXPECT_EQ(code_point, c.code_point) << c.bytes;
    std::string encoded;
    if (c.code_point != 0xFFFD) {
      append_utf8(c.code_point, &encoded);
      EXPECT_EQ(encoded, c.bytes);
    }
  }
}

}  // namespace
