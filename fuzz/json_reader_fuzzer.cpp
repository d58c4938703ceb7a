// SPDX-License-Identifier: BSD-2-Clause
// Differential fuzzing of the JSON reader against RapidJSON.
//
// An input is a cut list and a text: its first byte N (taken modulo 8) says
// how many cuts follow, each two bytes, little-endian, an offset into the
// text (taken modulo its length plus one); the rest is the text. The text
// fed to the lossy decoding and the reader in the pieces that the cuts make
// must give what the text decoded and read whole gives.
//
// For every text, decoded lossily as pkgdot decodes a child's output:
//  - a reject carries one of the reader's fixed messages, at a line and
//    column inside the input;
//  - below the depth limit, pkgdot accepts exactly what RapidJSON accepts
//    (with the rules RapidJSON leaves out added on top: no NUL byte, no lone
//    surrogate escape), and on accept both find the same dependency list.

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "dependency_collector.h"
#include "dependency_table.h"
#include "json_reader.h"
#include "rapidjson/memorystream.h"
#include "rapidjson/reader.h"
#include "utf8.h"

namespace {

const char* const kMessages[] = {
    "EOF while parsing a value",
    "EOF while parsing a list",
    "EOF while parsing an object",
    "EOF while parsing a string",
    "expected value",
    "expected ident",
    "expected `:`",
    "expected `,` or `]`",
    "expected `,` or `}`",
    "key must be a string",
    "trailing comma",
    "trailing characters",
    "invalid number",
    "number out of range",
    "invalid escape",
    "control character (\\u0000-\\u001F) found while parsing a string",
    "lone leading surrogate in hex escape",
    "unexpected end of hex escape",
    "invalid unicode code point",
    "recursion limit exceeded",
};

// Whether `text` is valid UTF-8 with no surrogate code points: RapidJSON
// writes a lone \uDC00 escape into its output as the surrogate's three bytes.
bool valid_scalar_values(const char* text, size_t length) {
  std::string s(text, length);
  size_t at = 0;
  while (at < s.size()) {
    uint32_t code_point;
    size_t n = next_code_point(s, at, &code_point);
    if (code_point == 0xFFFD && s.compare(at, n, "\xEF\xBF\xBD") != 0) return false;
    at += n;
  }
  return true;
}

// Whether a number of JSON's grammar, `length` bytes at `text`, fits a
// double, decided apart from the reader's own test: from_chars reports
// overflow and underflow alike, and the sign of the decimal exponent tells
// them apart.
bool number_in_range(const char* text, size_t length) {
  const char* end = text + length;
  double value;
  std::from_chars_result result = std::from_chars(text, end, value);
  // from_chars takes JSON's grammar whole; anything else is this harness's
  // fault, not a verdict.
  if (result.ptr != end) abort();
  if (result.ec != std::errc::result_out_of_range) return true;
  // The decimal exponent of the first significant digit: positive past the
  // largest double, negative below the smallest.
  const char* p = text + (*text == '-' ? 1 : 0);
  long integer_digits = 0, zeros_after_point = 0;
  bool significant = false;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    if (*p != '0' || integer_digits > 0) ++integer_digits;
  }
  if (integer_digits > 0) significant = true;
  if (p < end && *p == '.') {
    for (++p; p < end && *p >= '0' && *p <= '9'; ++p) {
      if (*p != '0') significant = true;
      if (!significant) ++zeros_after_point;
    }
  }
  if (!significant) return true;  // zero, whatever its exponent
  // The exponent, read within the number and held below a billion, far
  // beyond any that decides.
  long exponent = 0, exponent_sign = 1;
  if (p < end) ++p;  // the exponent mark
  if (p < end && (*p == '+' || *p == '-')) exponent_sign = *p++ == '-' ? -1 : 1;
  for (; p < end; ++p) exponent = std::min(exponent * 10 + (*p - '0'), 1000000000L);
  exponent *= exponent_sign;
  long magnitude =
      integer_digits > 0 ? exponent + integer_digits - 1 : exponent - zeros_after_point - 1;
  return magnitude < 0;  // underflow reads as zero
}

// The end of the JSON number that begins at `at`, or npos where the text
// there is not one whole number of RFC 8259's grammar: a minus, an integer
// part (a lone zero or digits that do not begin with one), then optionally
// a point and at least one digit, then optionally an exponent mark, a sign
// and at least one digit. The number ends where the grammar stops taking
// characters; what follows is the caller's to judge.
size_t json_number_end(const std::string& text, size_t at) {
  auto is_digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  // At least one digit, then as many as follow.
  auto digits = [&] {
    if (!is_digit(at)) return false;
    while (is_digit(at)) ++at;
    return true;
  };
  if (at < text.size() && text[at] == '-') ++at;
  if (at < text.size() && text[at] == '0') {
    ++at;
  } else if (!digits()) {
    return std::string::npos;
  }
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (!digits()) return std::string::npos;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (!digits()) return std::string::npos;
  }
  return at;
}

// Finds the record's dependency names from RapidJSON's events, by the same
// rules as pkgdot: the record is a top-level object or the one object of a
// top-level array; the last "deps" member decides.
struct DepsHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DepsHandler> {
  struct Level {
    bool is_object;
    size_t values = 0;  // values seen directly in this container
    bool is_record = false;
    bool is_deps = false;
  };
  std::vector<Level> stack;
  bool top_is_object = false, top_is_array = false;
  size_t top_array_values = 0;
  bool top_array_first_is_object = false;
  bool key_is_deps = false;  // the last key seen in the record is "deps"
  // The candidate record's deps, as last given.
  bool deps_is_object = false;
  std::vector<std::string> deps;

  // Called before every value: counts it and settles what it is.
  void value_starts(bool is_object_start) {
    if (stack.empty()) return;
    Level& parent = stack.back();
    ++parent.values;
    if (parent.is_record && parent.is_object) {
      if (key_is_deps) {
        deps_is_object = is_object_start;
        deps.clear();
      }
    }
  }

  bool Default() {
    value_starts(false);
    return true;
  }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    if (!number_in_range(text, length)) return false;
    value_starts(false);
    return true;
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    if (!valid_scalar_values(text, length)) return false;
    value_starts(false);
    return true;
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    if (!valid_scalar_values(text, length)) return false;
    Level& level = stack.back();
    std::string key(text, length);
    if (level.is_deps) deps.push_back(key);
    if (level.is_record) key_is_deps = key == "deps";
    return true;
  }
  bool StartObject() {
    bool opens_deps = !stack.empty() && stack.back().is_record && key_is_deps;
    bool opens_record =
        stack.empty() || (stack.size() == 1 && !stack[0].is_object && stack[0].values == 0);
    value_starts(true);
    Level level;
    level.is_object = true;
    level.is_record = opens_record;
    level.is_deps = opens_deps;
    if (stack.empty()) top_is_object = true;
    if (stack.size() == 1 && !stack[0].is_object && stack[0].values == 1)
      top_array_first_is_object = true;
    stack.push_back(level);
    if (opens_record) key_is_deps = false;
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    if (stack.back().is_record) key_is_deps = false;
    stack.pop_back();
    return true;
  }
  bool StartArray() {
    value_starts(false);
    Level level;
    level.is_object = false;
    if (stack.empty()) top_is_array = true;
    stack.push_back(level);
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    if (stack.size() == 1) top_array_values = stack.back().values;
    stack.pop_back();
    return true;
  }

  DependencyList result() const {
    bool has_record =
        top_is_object || (top_is_array && top_array_values == 1 && top_array_first_is_object);
    if (!has_record || !deps_is_object) return std::nullopt;
    std::vector<std::string> names = deps;
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
  }
};

// RapidJSON's reading of `text`, with its events in `handler`. RapidJSON
// rejects some numbers that fit a double (0e400, say) before it hands them
// over. Only a number that JSON's grammar takes whole and that fits a
// double is put as "0 ", which changes neither the validity nor the
// dependency list, and the text read again; anything else is left for
// RapidJSON to reject. `*read_size` is the size of the text as last read.
rapidjson::ParseResult read_with_rapidjson(const std::string& text, DepsHandler* handler,
                                           size_t* read_size) {
  std::string rapid_text = text;
  for (;;) {
    *handler = DepsHandler();
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(rapid_text.data(), rapid_text.size());
    rapidjson::ParseResult result =
        reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(
            stream, *handler);
    if (result.Code() == rapidjson::kParseErrorNumberTooBig) {
      size_t start = result.Offset();
      size_t end = json_number_end(rapid_text, start);
      if (end != std::string::npos && number_in_range(rapid_text.data() + start, end - start)) {
        rapid_text.replace(start, end - start, "0 ");
        continue;
      }
    }
    *read_size = rapid_text.size();
    return result;
  }
}

// pkgdot's depth limit, which RapidJSON does not have, is only sure where
// it applies: the error stands at a '[' or '{' that would open a 128th
// level, and RapidJSON reads everything before it as the valid start of a
// text, ending where a value must begin, with 127 arrays and objects open.
bool depth_limit_reached(const std::string& text, size_t at) {
  if (at >= text.size() || (text[at] != '[' && text[at] != '{')) return false;
  DepsHandler handler;
  size_t read_size;
  rapidjson::ParseResult result = read_with_rapidjson(text.substr(0, at), &handler, &read_size);
  return result.Code() == rapidjson::kParseErrorValueInvalid && result.Offset() == read_size &&
         handler.stack.size() == 127;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t cut_count = data[0] % 8;
  size_t spec_size = 1 + 2 * cut_count;
  if (size < spec_size) return 0;
  const char* bytes = reinterpret_cast<const char*>(data) + spec_size;
  size_t bytes_size = size - spec_size;
  std::vector<size_t> cuts;
  for (size_t i = 0; i < cut_count; ++i)
    cuts.push_back((data[1 + 2 * i] | (data[2 + 2 * i] << 8)) % (bytes_size + 1));
  std::sort(cuts.begin(), cuts.end());

  std::string text = decode_lossy(std::string(bytes, bytes_size));
  JsonRecord record;
  JsonError error;
  bool accepted = read_json_record(text, &record, &error);

  // The same bytes as the pipe would hand them over.
  JsonReader reader;
  LossyDecoder decoder([&reader](const char* piece, size_t n) { reader.feed(piece, n); });
  size_t from = 0;
  for (size_t cut : cuts) {
    decoder.decode(bytes + from, cut - from);
    from = cut;
  }
  decoder.decode(bytes + from, bytes_size - from);
  decoder.finish();
  JsonRecord piece_record;
  JsonError piece_error;
  if (reader.finish(&piece_record, &piece_error) != accepted) abort();
  if (accepted && (piece_record.has_record != record.has_record ||
                   piece_record.deps_is_object != record.deps_is_object ||
                   piece_record.deps_names != record.deps_names))
    abort();
  if (!accepted && (strcmp(piece_error.message, error.message) != 0 ||
                    piece_error.line != error.line || piece_error.column != error.column))
    abort();

  if (!accepted) {
    bool known = false;
    for (const char* message : kMessages) known |= strcmp(message, error.message) == 0;
    if (!known) abort();
    size_t lines = 1 + static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    if (error.line < 1 || error.line > lines) abort();
    size_t line_start = 0;
    for (size_t l = 1; l < error.line; ++l) line_start = text.find('\n', line_start) + 1;
    size_t line_end = text.find('\n', line_start);
    if (line_end == std::string::npos) line_end = text.size();
    // A column may count the line feed at which an error was detected.
    if (error.column > line_end - line_start + 1) abort();
    if (strcmp(error.message, "recursion limit exceeded") == 0) {
      if (!depth_limit_reached(text, line_start + error.column - 1)) abort();
      return 0;
    }
  }

  // A NUL byte is the end of RapidJSON's input, and never valid JSON.
  bool rapid_accepted = false;
  DepsHandler handler;
  if (text.find('\0') == std::string::npos) {
    size_t read_size;
    rapid_accepted = !read_with_rapidjson(text, &handler, &read_size).IsError();
  }

  if (accepted != rapid_accepted) {
    fprintf(stderr, "pkgdot %s (%s), RapidJSON %s\n", accepted ? "accepts" : "rejects",
            accepted ? "" : error.message, rapid_accepted ? "accepts" : "rejects");
    abort();
  }
  if (accepted && dependency_names(record) != handler.result()) abort();
  return 0;
}
