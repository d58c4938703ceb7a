#include "json_reader.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <cstdint>

#include "quote.h"
#include "utf8.h"

namespace {

// The bytes that end the plain run of a string: the quote, the backslash
// and the control characters that must be escaped.
struct StringStops {
  bool stops[256];
  StringStops() {
    for (int c = 0; c < 256; ++c) stops[c] = c < 0x20 || c == '"' || c == '\\';
  }
};
const StringStops string_stops;

// Whether any of the eight bytes in `word` is a quote, a backslash or a
// control character: the usual tests for a zero byte and for a byte below
// a bound, done on eight bytes at once.
inline bool word_has_stop(uint64_t word) {
  const uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  uint64_t quote = word ^ (ones * '"');
  uint64_t backslash = word ^ (ones * '\\');
  uint64_t found = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) |
                   ((word - ones * 0x20) & ~word);
  return (found & highs) != 0;
}

inline bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// How an object is read: most are only validated; the record's own members
// are looked at for "deps", and the names of the "deps" object are kept.
enum class ObjectRole { Plain, Record, Deps };

struct Scanner {
  const char* begin;
  const char* p;
  const char* end;
  int depth = 0;
  JsonRecord* record;
  const char* error_message = nullptr;
  const char* error_at = nullptr;
  std::string key;  // scratch for the record's member names

  bool fail(const char* message, const char* at) {
    error_message = message;
    error_at = at;
    return false;
  }

  void skip_whitespace() {
    while (p < end && (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r')) ++p;
  }

  bool read_hex4(unsigned* value) {
    unsigned result = 0;
    for (int i = 0; i < 4; ++i) {
      if (p == end) return fail("EOF while parsing a string", end);
      int digit = hex_value(*p);
      if (digit < 0) return fail("invalid escape", p);
      result = result * 16 + static_cast<unsigned>(digit);
      ++p;
    }
    *value = result;
    return true;
  }

  // After "\u": one escape, or a surrogate pair written as two.
  bool read_unicode_escape(std::string* out) {
    unsigned first;
    if (!read_hex4(&first)) return false;
    uint32_t code_point = first;
    // A trailing surrogate with no leading one before it is as lone as a
    // leading one without its partner.
    if (first >= 0xDC00 && first <= 0xDFFF)
      return fail("lone leading surrogate in hex escape", p - 1);
    if (first >= 0xD800 && first <= 0xDBFF) {
      for (char expected : {'\\', 'u'}) {
        if (p == end) return fail("EOF while parsing a string", end);
        if (*p != expected) return fail("unexpected end of hex escape", p);
        ++p;
      }
      unsigned second;
      if (!read_hex4(&second)) return false;
      if (second < 0xDC00 || second > 0xDFFF)
        return fail("lone leading surrogate in hex escape", p - 1);
      code_point = 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
    }
    if (out) append_utf8(code_point, out);
    return true;
  }

  // At the opening quote. Decodes into `out` unless it is null.
  bool read_string(std::string* out) {
    ++p;
    for (;;) {
      const char* run = p;
      uint64_t word;
      while (end - p >= 8) {
        memcpy(&word, p, 8);
        if (word_has_stop(word)) break;
        p += 8;
      }
      while (p < end && !string_stops.stops[static_cast<unsigned char>(*p)]) ++p;
      if (out) out->append(run, p);
      if (p == end) return fail("EOF while parsing a string", end);
      char c = *p;
      if (c == '"') {
        ++p;
        return true;
      }
      if (c != '\\')
        return fail("control character (\\u0000-\\u001F) found while parsing a string", p);
      ++p;
      if (p == end) return fail("EOF while parsing a string", end);
      char escape = *p++;
      char decoded;
      switch (escape) {
        case '"': decoded = '"'; break;
        case '\\': decoded = '\\'; break;
        case '/': decoded = '/'; break;
        case 'b': decoded = '\b'; break;
        case 'f': decoded = '\f'; break;
        case 'n': decoded = '\n'; break;
        case 'r': decoded = '\r'; break;
        case 't': decoded = '\t'; break;
        case 'u':
          if (!read_unicode_escape(out)) return false;
          continue;
        default: return fail("invalid escape", p - 1);
      }
      if (out) out->push_back(decoded);
    }
  }

  // The digits required after a decimal point or an exponent mark.
  bool read_required_digits() {
    if (p == end) return fail("invalid number", end);
    if (!is_digit(*p)) return fail("invalid number", p);
    while (p < end && is_digit(*p)) ++p;
    return true;
  }

  bool read_number() {
    const char* start = p;
    if (*p == '-') ++p;
    if (p == end) return fail("invalid number", end);
    if (*p == '0') {
      ++p;
      if (p < end && is_digit(*p)) return fail("invalid number", p);
    } else if (is_digit(*p)) {
      while (p < end && is_digit(*p)) ++p;
    } else {
      return fail("invalid number", p);
    }
    bool plain_integer = true;
    if (p < end && *p == '.') {
      ++p;
      plain_integer = false;
      if (!read_required_digits()) return false;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      plain_integer = false;
      if (p < end && (*p == '+' || *p == '-')) ++p;
      if (!read_required_digits()) return false;
    }
    // A short integer always fits; anything else is tried as a double.
    if (plain_integer && p - start <= 18) return true;
    std::string digits(start, p);
    double value = strtod(digits.c_str(), nullptr);
    if (isinf(value)) return fail("number out of range", p - 1);
    return true;
  }

  bool read_literal(const char* word) {
    for (const char* w = word; *w; ++w, ++p) {
      if (p == end || *p != *w) return fail("expected ident", p);
    }
    return true;
  }

  bool enter(const char* bracket) {
    if (++depth > kJsonMaxDepth) return fail("recursion limit exceeded", bracket);
    return true;
  }

  // At the start of a value, whitespace skipped.
  bool read_value(ObjectRole role) {
    if (p == end) return fail("EOF while parsing a value", end);
    switch (*p) {
      case '{': return read_object(role);
      case '[': return read_array(false);
      case '"': return read_string(nullptr);
      case 't': return read_literal("true");
      case 'f': return read_literal("false");
      case 'n': return read_literal("null");
      default:
        if (*p == '-' || is_digit(*p)) return read_number();
        return fail("expected value", p);
    }
  }

  // A member's value, where the member belongs to an object of `role`.
  bool read_member_value(ObjectRole role, bool is_deps) {
    if (role == ObjectRole::Record && is_deps) {
      record->deps_names.clear();
      record->deps_is_object = p < end && *p == '{';
      return read_value(record->deps_is_object ? ObjectRole::Deps : ObjectRole::Plain);
    }
    return read_value(ObjectRole::Plain);
  }

  bool read_object(ObjectRole role) {
    if (!enter(p)) return false;
    ++p;
    skip_whitespace();
    if (p == end) return fail("EOF while parsing an object", end);
    if (*p == '}') {
      ++p;
      --depth;
      return true;
    }
    for (;;) {
      if (*p != '"') return fail("key must be a string", p);
      bool is_deps = false;
      if (role == ObjectRole::Deps) {
        record->deps_names.emplace_back();
        if (!read_string(&record->deps_names.back())) return false;
      } else if (role == ObjectRole::Record) {
        key.clear();
        if (!read_string(&key)) return false;
        is_deps = key == "deps";
      } else if (!read_string(nullptr)) {
        return false;
      }
      skip_whitespace();
      if (p == end) return fail("EOF while parsing an object", end);
      if (*p != ':') return fail("expected `:`", p);
      ++p;
      skip_whitespace();
      if (!read_member_value(role, is_deps)) return false;
      skip_whitespace();
      if (p == end) return fail("EOF while parsing an object", end);
      if (*p == '}') break;
      if (*p != ',') return fail("expected `,` or `}`", p);
      ++p;
      skip_whitespace();
      if (p == end) return fail("EOF while parsing a value", end);
      if (*p == '}') return fail("trailing comma", p);
    }
    ++p;
    --depth;
    return true;
  }

  // The one object of a top-level array that holds nothing else is the
  // record; in every other array, objects are plain.
  bool read_array(bool top_level) {
    if (!enter(p)) return false;
    ++p;
    skip_whitespace();
    if (p == end) return fail("EOF while parsing a list", end);
    if (*p == ']') {
      ++p;
      --depth;
      return true;
    }
    size_t count = 0;
    bool first_is_object = *p == '{';
    for (;;) {
      bool record_candidate = top_level && count == 0 && first_is_object;
      if (!read_value(record_candidate ? ObjectRole::Record : ObjectRole::Plain)) return false;
      ++count;
      skip_whitespace();
      if (p == end) return fail("EOF while parsing a list", end);
      if (*p == ']') break;
      if (*p != ',') return fail("expected `,` or `]`", p);
      ++p;
      skip_whitespace();
      if (p == end) return fail("EOF while parsing a value", end);
      if (*p == ']') return fail("trailing comma", p);
    }
    ++p;
    --depth;
    if (top_level && count == 1 && first_is_object) record->has_record = true;
    return true;
  }
};

}  // namespace

bool read_json_record(const std::string& text, JsonRecord* record, JsonError* error) {
  *record = JsonRecord();
  Scanner scanner;
  scanner.begin = text.data();
  scanner.p = scanner.begin;
  scanner.end = scanner.begin + text.size();
  scanner.record = record;

  scanner.skip_whitespace();
  bool ok;
  if (scanner.p < scanner.end && *scanner.p == '{') {
    ok = scanner.read_object(ObjectRole::Record);
    record->has_record = ok;
  } else if (scanner.p < scanner.end && *scanner.p == '[') {
    ok = scanner.read_array(true);
  } else {
    ok = scanner.read_value(ObjectRole::Plain);
  }
  if (ok) {
    scanner.skip_whitespace();
    if (scanner.p != scanner.end) ok = scanner.fail("trailing characters", scanner.p);
  }
  if (ok) {
    if (!record->has_record) *record = JsonRecord();
    return true;
  }

  *record = JsonRecord();
  size_t offset = static_cast<size_t>(scanner.error_at - scanner.begin);
  const char* line_start = scanner.begin;
  size_t line = 1;
  for (const char* q = scanner.begin; q < scanner.error_at; ++q) {
    if (*q == '\n') {
      ++line;
      line_start = q + 1;
    }
  }
  error->message = scanner.error_message;
  error->line = line;
  error->column =
      static_cast<size_t>(scanner.error_at - line_start) + (offset < text.size() ? 1 : 0);
  return false;
}

std::string describe_json_error(const JsonError& error) {
  std::string text = "Error(";
  text += quote_text(error.message);
  text += ", line: ";
  text += std::to_string(error.line);
  text += ", column: ";
  text += std::to_string(error.column);
  text += ")";
  return text;
}
