// SPDX-License-Identifier: BSD-2-Clause
#include "json_reader.h"

#include <string.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

// Feeds `size` bytes from a heap buffer of exactly that size, so that the
// sanitized builds report a read past the end of a piece.
void feed_exactly(JsonReader* reader, const char* text, size_t size) {
  std::unique_ptr<char[]> piece(new char[size]);
  if (size > 0) memcpy(piece.get(), text, size);
  reader->feed(piece.get(), size);
}

// Reads `text` fed to one reader in the pieces that `cuts` (ascending
// offsets) make.
bool read_in_pieces(const std::string& text, const std::vector<size_t>& cuts, JsonRecord* record,
                    JsonError* error) {
  JsonReader reader;
  size_t from = 0;
  for (size_t cut : cuts) {
    feed_exactly(&reader, text.data() + from, cut - from);
    from = cut;
  }
  feed_exactly(&reader, text.data() + from, text.size() - from);
  return reader.finish(record, error);
}

// Every way of cutting `text` in two, and in pieces of one, two and three
// bytes, gives the outcome of the whole text.
void expect_same_in_pieces(const std::string& text) {
  JsonRecord whole_record;
  JsonError whole_error;
  bool whole = read_json_record(text, &whole_record, &whole_error);
  std::vector<std::vector<size_t>> ways;
  for (size_t cut = 0; cut <= text.size(); ++cut) ways.push_back({cut});
  for (size_t size : {1, 2, 3}) {
    std::vector<size_t> cuts;
    for (size_t cut = size; cut < text.size(); cut += size) cuts.push_back(cut);
    ways.push_back(cuts);
  }
  for (const std::vector<size_t>& cuts : ways) {
    JsonRecord record;
    JsonError error;
    std::string how = text + " cut at " + (cuts.empty() ? "none" : std::to_string(cuts[0])) +
                      " of " + std::to_string(cuts.size());
    ASSERT_EQ(read_in_pieces(text, cuts, &record, &error), whole) << how;
    if (whole) {
      EXPECT_EQ(record.has_record, whole_record.has_record) << how;
      EXPECT_EQ(record.deps_is_object, whole_record.deps_is_object) << how;
      EXPECT_EQ(record.deps_names, whole_record.deps_names) << how;
    } else {
      EXPECT_STREQ(error.message, whole_error.message) << how;
      EXPECT_EQ(error.line, whole_error.line) << how;
      EXPECT_EQ(error.column, whole_error.column) << how;
    }
  }
}

struct ErrorCase {
  std::string text;
  const char* message;
  size_t line, column;
};

// The least number that a double cannot hold, written out: the largest
// double and half of its last unit; exactly half rounds up, to infinity.
const std::string kFirstOutOfRange =
    "1797693134862315807937289714053034150799341327100378269361737789804449682927647509466490179775"
    "8720709633028641669288791094655554785194040263065748867150582068190890200070838367627385484581"
    "7711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699"
    "508093042880177904174497792";
const std::string kLastInRange =
    "1797693134862315807937289714053034150799341327100378269361737789804449682927647509466490179775"
    "8720709633028641669288791094655554785194040263065748867150582068190890200070838367627385484581"
    "7711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699"
    "508093042880177904174497791";

TEST(JsonReaderTest, ReportsEachFaultWithItsPosition) {
  const ErrorCase cases[] = {
      {"", "EOF while parsing a value", 1, 0},
      {"  \n\t ", "EOF while parsing a value", 2, 2},
      {"{}{}", "trailing characters", 1, 3},
      {"{\"a\": 1} {\"b\": 2}", "trailing characters", 1, 10},
      {"[1]x", "trailing characters", 1, 4},
      {"[", "EOF while parsing a list", 1, 1},
      {"[1", "EOF while parsing a list", 1, 2},
      {"[1,", "EOF while parsing a value", 1, 3},
      {"[1 2]", "expected `,` or `]`", 1, 4},
      {"[1,]", "trailing comma", 1, 4},
      {"[1,,2]", "expected value", 1, 4},
      {"[,1]", "expected value", 1, 2},
      {"[1}", "expected `,` or `]`", 1, 3},
      {"[}", "expected value", 1, 2},
      {"{", "EOF while parsing an object", 1, 1},
      {"{\"a\"", "EOF while parsing an object", 1, 4},
      {"{\"a\":1", "EOF while parsing an object", 1, 6},
      {"{\"a\":", "EOF while parsing a value", 1, 5},
      {"{\"a\" 1}", "expected `:`", 1, 6},
      {"{\"a\"9}", "expected `:`", 1, 5},  // the bytes beside the colon
      {"{\"a\";1}", "expected `:`", 1, 5},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
      {"{\"a\":1,}", "trailing comma", 1, 8},
      {"{\"a\":1,", "EOF while parsing a value", 1, 7},
      {"{\"a\":1,,\"b\":2}", "key must be a string", 1, 8},
      {"{,}", "key must be a string", 1, 2},
      {"{\"a\"::1}", "expected value", 1, 6},
      {"{\"a\":1]", "expected `,` or `}`", 1, 7},
      {"{]", "key must be a string", 1, 2},
      // After indentation skipped eight spaces at a time, the column still
      // counts each; a control character other than the four is no
      // whitespace.
      {"{\n        x}", "key must be a string", 2, 9},
      {"\f1", "expected value", 1, 1},
      {"{\n  \"deps\": {\n  },\n}", "trailing comma", 4, 1},
      {"{1:2}", "key must be a string", 1, 2},
      // A member name begins with a quote and nothing beside it: not the
      // byte below the quote, nor a control byte, nor the byte above it.
      {"{!a\": 1}", "key must be a string", 1, 2},
      {"{\x01\": 1}", "key must be a string", 1, 2},
      {"{#a\": 1}", "key must be a string", 1, 2},
      {"{\"a\": 1, !b\": 2}", "key must be a string", 1, 10},
      {"{\"a\": 1, #b\": 2}", "key must be a string", 1, 10},
      // Nor does anything but the brace itself close an object where a name
      // may stand: not the byte below it, nor the byte above it.
      {"{|}", "key must be a string", 1, 2},
      {"{~}", "key must be a string", 1, 2},
      {"{\"a\": 1, ~}", "key must be a string", 1, 10},
      {"{\"a\":1,2:3}", "key must be a string", 1, 8},
      {"{\"a\":}", "expected value", 1, 6},
      {"]", "expected value", 1, 1},
      {"\"abc", "EOF while parsing a string", 1, 4},
      {"\"abc\\", "EOF while parsing a string", 1, 5},
      {"\"\\u12", "EOF while parsing a string", 1, 5},
      {"\"\\uD800", "EOF while parsing a string", 1, 7},
      {"\"\\uD800\\", "EOF while parsing a string", 1, 8},
      {"tru", "expected ident", 1, 3},
      {"nul1", "expected ident", 1, 4},
      {"[falsy]", "expected ident", 1, 6},
      {"ttrue", "expected ident", 1, 2},
      {"truetrue", "trailing characters", 1, 5},
      {"-", "invalid number", 1, 1},
      {"-x", "invalid number", 1, 2},
      {"01", "invalid number", 1, 2},
      {"1.", "invalid number", 1, 2},
      {"1.e5", "invalid number", 1, 3},
      {"1e", "invalid number", 1, 2},
      {"1e+", "invalid number", 1, 3},
      // The bytes beside each sign of an exponent: '*', ',' and '.'.
      {"1e*5", "invalid number", 1, 3},
      {"1e,5", "invalid number", 1, 3},
      {"1e.5", "invalid number", 1, 3},
      // What may come once in a number, twice; and the ends of the digits.
      {"--1", "invalid number", 1, 2},
      {"-01", "invalid number", 1, 3},
      {"1.2.3", "trailing characters", 1, 4},
      {"1ee5", "invalid number", 1, 3},
      {"1e+-5", "invalid number", 1, 4},
      {"1e5e5", "trailing characters", 1, 4},
      {"1e5.5", "trailing characters", 1, 4},
      {"[-/]", "invalid number", 1, 3},
      {"[-:]", "invalid number", 1, 3},
      {"[1e400]", "number out of range", 1, 6},
      // The exponent's sign decides at the range's end: without one and
      // with a plus the number is past it, with a minus it fits (below).
      {"1e309", "number out of range", 1, 5},
      {"1e+309", "number out of range", 1, 6},
      // More than 308 digits, a negative exponent one short of bringing
      // them back into range.
      {"1" + std::string(400, '0') + "e-91", "number out of range", 1, 405},
      {"-1.5e309", "number out of range", 1, 8},
      {"1" + std::string(309, '0'), "number out of range", 1, 310},
      {kFirstOutOfRange, "number out of range", 1, 309},
      {"[" + kFirstOutOfRange + ".0]", "number out of range", 1, 312},
      {"-0.0" + std::string(1000, '0') + "1e1311", "number out of range", 1, 1010},
      {"1" + std::string(2000, '0') + ".5", "number out of range", 1, 2003},
      {"\"\\x\"", "invalid escape", 1, 3},
      // The same faults in member names: of the record, of its "deps"
      // object, and of any other object.
      {"{\"ab", "EOF while parsing a string", 1, 4},
      {"{\"a\\x\": 1}", "invalid escape", 1, 5},
      {"{\"deps\": {\"ab", "EOF while parsing a string", 1, 13},
      {"{\"deps\": {\"a\\x\": 1}}", "invalid escape", 1, 14},
      {"{\"deps\": {\"a\\u00\": 1}}", "invalid escape", 1, 17},
      {"{\"deps\": {\"a\tb\": 1}}",
       "control character (\\u0000-\\u001F) found while parsing a string", 1, 13},
      {"{\"x\": {\"ab", "EOF while parsing a string", 1, 10},
      {"{\"x\": {\"a\\q\": 1}}", "invalid escape", 1, 11},
      {"[{\"de", "EOF while parsing a string", 1, 5},
      {"\"\\u12G4\"", "invalid escape", 1, 6},
      // The characters beside each range of hex digits.
      {"\"\\u00/0\"", "invalid escape", 1, 6},
      {"\"\\u00:0\"", "invalid escape", 1, 6},
      {"\"\\u00@0\"", "invalid escape", 1, 6},
      {"\"\\u00`0\"", "invalid escape", 1, 6},
      {"\"\\u00g0\"", "invalid escape", 1, 6},
      {std::string("\"a\0b\"", 5),
       "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 3},
      {"\"tab\there\"", "control character (\\u0000-\\u001F) found while parsing a string", 1, 5},
      {"\"\\uD800\"", "unexpected end of hex escape", 1, 8},
      {"\"\\uD800\\n\"", "unexpected end of hex escape", 1, 9},
      {"\"\\uD800\\\\uDC00\"", "unexpected end of hex escape", 1, 9},
      // After a leading surrogate, the bytes beside its partner's backslash
      // and beside its 'u'.
      {"\"\\uD800[uDC00\"", "unexpected end of hex escape", 1, 8},
      {"\"\\uD800]uDC00\"", "unexpected end of hex escape", 1, 8},
      {"\"\\uD800\\tDC00\"", "unexpected end of hex escape", 1, 9},
      {"\"\\uD800\\vDC00\"", "unexpected end of hex escape", 1, 9},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape", 1, 13},
      {"\"\\uDBFF\\uDBFF\"", "lone leading surrogate in hex escape", 1, 13},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape", 1, 7},
      {"\"\\udfff\"", "lone leading surrogate in hex escape", 1, 7},
      {std::string(128, '['), "recursion limit exceeded", 1, 128},
      {std::string(127, '[') + "{\"a\":1}", "recursion limit exceeded", 1, 128},
      {"\xEF\xBB\xBF{}", "expected value", 1, 1},  // a byte-order mark is not whitespace
  };
  for (const ErrorCase& c : cases) {
    JsonRecord record;
    JsonError error;
    ASSERT_FALSE(read_json_record(c.text, &record, &error)) << c.text;
    EXPECT_STREQ(error.message, c.message) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_EQ(error.column, c.column) << c.text;
    expect_same_in_pieces(c.text);
  }
}

TEST(JsonReaderTest, AcceptsEveryValidForm) {
  const std::string cases[] = {
      "null",
      " true ",
      "false\n",
      "0",
      "-0",
      "-12.5e+3",
      "1E-400",
      "1.7e308",
      "1e-309",
      "1e+308",
      "1" + std::string(400, '0') + "e-92",
      "1" + std::string(300, '0'),
      // Zero and underflow fit whatever the exponent (found by fuzzing,
      // where another reader rejects them).
      "0e400",
      "-0.0E+99999999999999999999",
      "[0e2022222]",
      "0.6666e-3666446660080000000570000066",
      "123456789012345678901234567890",
      kLastInRange,
      // Past the digits that are kept, no digit changes the outcome.
      kLastInRange + "." + std::string(900, '9'),
      "-0.0" + std::string(1000, '0') + "1e1310",
      "0.000000000000000000000000000001e330",
      "\"\"",
      "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\uD83D\\uDE00\"",
      "\"\xC3\xA9\xF0\x9F\x98\x80\"",
      "\" \x7f\"",  // a space and DEL need no escape
      "[]",
      "[ ]",
      "{}",
      "{ }",
      "[1, \"a\", [true], {\"b\": null}]",
      "{\"a\": {\"a\": {\"a\": []}}}",
      std::string(127, '[') + std::string(127, ']'),
      "\r\n\t {\"deps\": {}} \r\n\t",
      // Indentation of 7, 8 and 15 spaces, read eight at a time.
      "{\n       \"a\": [\n        1,\n               2\n        ]\n}",
  };
  for (const std::string& text : cases) {
    JsonRecord record;
    JsonError error;
    EXPECT_TRUE(read_json_record(text, &record, &error))
        << text << ": " << error.message << " " << error.line << ":" << error.column;
    expect_same_in_pieces(text);
  }
}

TEST(JsonReaderTest, KeepsTheDepsNamesOfTheRecord) {
  struct Case {
    std::string text;
    bool has_record, deps_is_object;
    std::vector<std::string> names;
  } cases[] = {
      {"{\"deps\": {\"zlib\": {}, \"expat\": 1, \"zlib\": 2}}",
       true,
       true,
       {"zlib", "expat", "zlib"}},
      {"{\"name\": \"a\", \"deps\": {\"a\\u0062\\n\": {\"deps\": {\"x\": 1}}}}",
       true,
       true,
       {"ab\n"}},
      {"{\"deps\": {\"caf\\u00e9\": 1, \"\\u00C9\\u00eA\": 2, \"\\uD800\\uDC00\": 3, "
       "\"\\udbff\\udfff\": 4}}",
       true,
       true,
       {"caf\xC3\xA9", "\xC3\x89\xC3\xAA", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"}},
      {"{\"deps\": {}}", true, true, {}},
      {"{\"name\": \"curl\"}", true, false, {}},
      {"{\"deps\": [\"a\"]}", true, false, {}},
      {"{\"deps\": null}", true, false, {}},
      {"{\"deps\": {\"a\": 1}, \"deps\": {\"b\": 1}}", true, true, {"b"}},
      // A member name longer than "deps" before it, and string values in
      // it, which are no names.
      {"{\"comment\": \"c\", \"deps\": {\"a\": \"1.0\", \"b\": \"2\"}}", true, true, {"a", "b"}},
      {"{\"dep\": {\"a\": 1}, \"depsx\": {\"b\": 1}}", true, false, {}},
      {"{\"deps\": {\"a\": 1}, \"deps\": \"none\"}", true, false, {}},
      {"{\"d\\u0065ps\": {\"a\": 1}}", true, true, {"a"}},
      {"{\"x\": {\"deps\": {\"a\": 1}}}", true, false, {}},
      {"[{\"deps\": {\"a\": 1}}]", true, true, {"a"}},
      {"[{\"deps\": {\"a\": 1}}, {}]", false, false, {}},
      {"[[{\"deps\": {\"a\": 1}}]]", false, false, {}},
      {"[1]", false, false, {}},
      {"\"deps\"", false, false, {}},
  };
  for (const Case& c : cases) {
    JsonRecord record;
    JsonError error;
    ASSERT_TRUE(read_json_record(c.text, &record, &error)) << c.text << ": " << error.message;
    EXPECT_EQ(record.has_record, c.has_record) << c.text;
    EXPECT_EQ(record.deps_is_object, c.deps_is_object) << c.text;
    EXPECT_EQ(record.deps_names, c.names) << c.text;
    expect_same_in_pieces(c.text);
  }
}

// Each number is judged on its own: nothing of one number (its digits,
// where its point stands, its exponent or the exponent's sign) carries into
// the next, where it would move that number across the range's end, one
// way or the other.
TEST(JsonReaderTest, JudgesEachNumberOnItsOwn) {
  struct Case {
    std::string text;
    const char* message;  // nullptr where the text is valid
    size_t column;
  } cases[] = {
      {"[9, 1.7e308]", nullptr, 0},                          // digits
      {"[" + kLastInRange + ", 9e307]", nullptr, 0},         // digits, past those kept
      {"[1000000000000, 1e300]", nullptr, 0},                // the point, after integer digits
      {"[0.0000000001, 1e309]", "number out of range", 20},  // the point, after fraction zeros
      {"[1e308, 10]", nullptr, 0},                           // the exponent
      {"{\"a\": 1e308, \"b\": [10]}", nullptr, 0},           // the exponent, across containers
      {"[1e-1, 1e400]", "number out of range", 12},          // the exponent's sign
      {"[1e-1, 1e308]", nullptr, 0},
  };
  for (const Case& c : cases) {
    JsonRecord record;
    JsonError error;
    bool valid = read_json_record(c.text, &record, &error);
    if (c.message == nullptr) {
      EXPECT_TRUE(valid) << c.text << ": " << error.message << " at " << error.column;
    } else {
      ASSERT_FALSE(valid) << c.text;
      EXPECT_STREQ(error.message, c.message) << c.text;
      EXPECT_EQ(error.column, c.column) << c.text;
    }
    expect_same_in_pieces(c.text);
  }
}

// What an escape in a "deps" member name gives: the bytes of its UTF-8
// encoding, or the message and column of its fault.
struct EscapeCase {
  const char* escape;
  std::string bytes;    // the decoded name, where the escape is valid
  const char* message;  // nullptr where the escape is valid
  size_t column;
};

void expect_escape(const EscapeCase& c) {
  const std::string text = std::string("{\"deps\": {\"") + c.escape + "\": 1}}";
  JsonRecord record;
  JsonError error;
  bool valid = read_json_record(text, &record, &error);
  if (c.message == nullptr) {
    ASSERT_TRUE(valid) << text << ": " << error.message;
    EXPECT_EQ(record.deps_names, std::vector<std::string>{c.bytes}) << text;
  } else {
    ASSERT_FALSE(valid) << text;
    EXPECT_STREQ(error.message, c.message) << text;
    EXPECT_EQ(error.column, c.column) << text;
  }
  expect_same_in_pieces(text);
}

// The ends of the leading (D800 to DBFF) and trailing (DC00 to DFFF)
// surrogate ranges, and the code points just outside them, alone and after
// a leading surrogate.
TEST(JsonReaderTest, SurrogateRangesEndWhereTheyShould) {
  const char* unpaired = "unexpected end of hex escape";
  const char* lone = "lone leading surrogate in hex escape";
  const EscapeCase cases[] = {
      {"\\uD7FF", "\xED\x9F\xBF", nullptr, 0},
      {"\\uD800", "", unpaired, 18},
      {"\\uDBFF", "", unpaired, 18},
      {"\\uDC00", "", lone, 17},
      {"\\uDFFF", "", lone, 17},
      {"\\uE000", "\xEE\x80\x80", nullptr, 0},
      {"\\uD800\\uD7FF", "", lone, 23},
      {"\\uD800\\uD800", "", lone, 23},
      {"\\uD800\\uDBFF", "", lone, 23},
      {"\\uD800\\uDC00", "\xF0\x90\x80\x80", nullptr, 0},
      {"\\uD800\\uDFFF", "\xF0\x90\x8F\xBF", nullptr, 0},
      {"\\uDBFF\\uDC00", "\xF4\x8F\xB0\x80", nullptr, 0},
      {"\\uD800\\uE000", "", lone, 23},
  };
  for (const EscapeCase& c : cases) expect_escape(c);
}

// Escapes at each end of each UTF-8 length decode to exactly their bytes.
// U+00A0's lead byte, C2, is even, so a slip that sets the lead byte's last
// bit shows there, where U+00E9's C3 would hide it.
TEST(JsonReaderTest, DecodesEscapesToTheirUtf8Bytes) {
  const EscapeCase cases[] = {
      {"\\u0000", std::string(1, '\0'), nullptr, 0},
      {"\\u007F", "\x7F", nullptr, 0},
      {"\\u0080", "\xC2\x80", nullptr, 0},
      {"\\u00A0", "\xC2\xA0", nullptr, 0},
      {"\\u00aa", "\xC2\xAA", nullptr, 0},  // the lowest lower-case hex digit
      {"\\u07FF", "\xDF\xBF", nullptr, 0},
      {"\\u0800", "\xE0\xA0\x80", nullptr, 0},
      {"\\uFFFF", "\xEF\xBF\xBF", nullptr, 0},
      {"\\uD800\\uDC00", "\xF0\x90\x80\x80", nullptr, 0},
      {"\\uDBFF\\uDFFF", "\xF4\x8F\xBF\xBF", nullptr, 0},
  };
  for (const EscapeCase& c : cases) expect_escape(c);
}

// Each of the other escapes stands for its own byte.
TEST(JsonReaderTest, DecodesEachSimpleEscape) {
  const EscapeCase cases[] = {
      {"\\\"", "\"", nullptr, 0}, {"\\\\", "\\", nullptr, 0}, {"\\/", "/", nullptr, 0},
      {"\\b", "\b", nullptr, 0},  {"\\f", "\f", nullptr, 0},  {"\\n", "\n", nullptr, 0},
      {"\\r", "\r", nullptr, 0},  {"\\t", "\t", nullptr, 0},
  };
  for (const EscapeCase& c : cases) expect_escape(c);
}

// Strings are scanned a word at a time: whatever ends the plain run of a
// string (a quote, a backslash, a control character) is found at every
// offset within and across words.
TEST(JsonReaderTest, FindsWhatEndsAStringAtEveryOffset) {
  for (size_t at = 0; at <= 40; ++at) {
    const std::string before(at, 'a'), after(40, 'b');
    JsonRecord record;
    JsonError error;
    std::string ended = "{\"deps\": {\"" + before + "\": 1, \"" + after + "\": 2}}";
    ASSERT_TRUE(read_json_record(ended, &record, &error)) << at << ": " << error.message;
    EXPECT_EQ(record.deps_names, (std::vector<std::string>{before, after})) << at;
    expect_same_in_pieces(ended);

    std::string escaped = "{\"deps\": {\"" + before + "\\n" + after + "\": 1}}";
    ASSERT_TRUE(read_json_record(escaped, &record, &error)) << at << ": " << error.message;
    EXPECT_EQ(record.deps_names, std::vector<std::string>{before + "\n" + after}) << at;

    std::string encoded = "{\"deps\": {\"" + before + "\xC3\xA9" + after + "\": 1}}";
    ASSERT_TRUE(read_json_record(encoded, &record, &error)) << at << ": " << error.message;
    EXPECT_EQ(record.deps_names, std::vector<std::string>{before + "\xC3\xA9" + after}) << at;

    // The first and the last of the control characters, among lower-case
    // letters and among upper-case ones, which have the bits that a word's
    // test for a byte below 0x20 must not lean on.
    for (char filler : {'a', 'A'}) {
      for (char control_character : {'\0', '\x1F'}) {
        std::string control =
            "[\"" + std::string(at, filler) + control_character + std::string(40, filler) + "\"]";
        ASSERT_FALSE(read_json_record(control, &record, &error)) << at << filler;
        EXPECT_STREQ(error.message,
                     "control character (\\u0000-\\u001F) found while parsing a string");
        EXPECT_EQ(error.column, at + 3);
      }
    }
  }
}

TEST(JsonReaderTest, DescribesAnError) {
  JsonError error;
  error.message = "control character (\\u0000-\\u001F) found while parsing a string";
  error.line = 3;
  error.column = 14;
  EXPECT_EQ(describe_json_error(error),
            "Error(\"control character (\\\\u0000-\\\\u001F) found while parsing a "
            "string\", line: 3, column: 14)");
}

}  // namespace
