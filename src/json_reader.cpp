// SPDX-License-Identifier: BSD-2-Clause
#include "json_reader.h"

#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "quote.h"
#include "utf8.h"

namespace {

// Arrays and objects nest at most this deep; one more level is an error.
const int kJsonMaxDepth = 127;

enum class Expect : uint8_t {
  Value,               // a value: at the start, or after a member name's colon
  FirstInArray,        // a value or the closing bracket
  ValueAfterComma,     // a value; a closing bracket is a trailing comma
  FirstInObject,       // a member name or the closing brace
  NameAfterComma,      // a member name; a closing brace is a trailing comma
  Colon,               // the colon after a member name
  AfterValue,          // a comma or the closer; at the top level, the end
  String,              // inside a string
  Escape,              // after a backslash in a string
  Hex,                 // in the four digits of a \u escape; substate: how many read
  SurrogateBackslash,  // after a leading surrogate: its partner's backslash
  SurrogateU,          // ... and its 'u'
  Number,              // substate: a NumberPart
  Literal,             // in true, false or null; substate: how many letters read
  Failed,
};

// Between two tokens: whitespace and punctuation, read in feed's
// structural loop.
inline bool is_structural(Expect expect) {
  switch (expect) {
    case Expect::Value:
    case Expect::FirstInArray:
    case Expect::ValueAfterComma:
    case Expect::FirstInObject:
    case Expect::NameAfterComma:
    case Expect::Colon:
    case Expect::AfterValue: return true;
    default: return false;
  }
}

// How an array or object is read: most are only validated; the record's
// own members are looked at for "deps", whose member names are kept.
enum class Container : uint8_t { Array, TopArray, Object, Record, Deps };

// Where a number stands after its last character.
enum NumberPart : uint8_t {
  AfterMinus,
  AfterZero,
  Integer,
  AfterPoint,
  Fraction,
  AfterE,
  AfterSign,
  Exponent
};

// After a minus sign, a decimal point, an exponent mark or its sign, a
// digit must follow.
inline bool digit_required(uint8_t part) {
  return part == AfterMinus || part == AfterPoint || part == AfterE || part == AfterSign;
}

// A number's range is decided on its first this many significant digits;
// the digits after them cannot change it. The value is 0.DIGITS times ten
// to a power, and only a power from 300 to 310 needs the digits. There the
// digits kept are a multiple of 10^(power - 800), at most 10^-490, and so
// is the boundary between the largest double and infinity, 2^1024 - 2^970,
// an integer. The dropped digits add less than one such step: when the
// kept digits are below the boundary, they are at least a step below it,
// and the whole number is below it too; when they are not, neither is the
// number.
const size_t kRangeDigits = 800;
// Powers of ten beyond any that decides the range; saturating there keeps
// a number of any length from overflowing the count.
const int64_t kPowerLimit = 1000000000000000LL;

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

// The first quote, backslash or control character in [p, end), or end,
// eight bytes at a time: most of a record is plain string text.
inline const char* find_string_stop(const char* p, const char* end) {
  uint64_t word;
  while (end - p >= 8) {
    memcpy(&word, p, 8);
    if (word_has_stop(word)) break;
    p += 8;
  }
  while (p < end && !string_stops.stops[static_cast<unsigned char>(*p)]) ++p;
  return p;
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

// What the escape of `c` stands for, for every escape but \u; 0 where `c`
// makes no escape.
inline char simple_escape(char c) {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
  }
}

inline bool is_object(Container container) {
  return container == Container::Object || container == Container::Record ||
         container == Container::Deps;
}

}  // namespace

struct JsonReader::Machine {
  void feed(const char* text, size_t size);
  bool finish(JsonRecord* out, JsonError* error);

  void fail(const char* message, const char* at);
  void fail_at_offset(const char* message, size_t at);
  const char* skip_whitespace(const char* p, const char* end);
  const char* begin_value(const char* p);
  const char* open_container(const char* p, Container container);
  const char* close_container(const char* p);
  const char* begin_member_name(const char* p);
  void append_to_string(const char* text, size_t size);
  const char* read_string(const char* p, const char* end);
  const char* read_escape(const char* p, const char* end);
  const char* read_number(const char* p, const char* end);
  void end_number(size_t end_offset);

  Expect expect = Expect::Value;
  uint8_t substate = 0;           // how far into a number, a \u escape or a literal
  const char* literal = nullptr;  // the literal being read
  uint32_t escape_value = 0, leading_surrogate = 0;
  Container stack[kJsonMaxDepth];  // the open arrays and objects
  int depth = 0;
  size_t top_array_values = 0;
  bool top_array_first_is_object = false, top_is_object = false;
  // The string being read: whether it is a member name, and of the record;
  // where its text goes (a "deps" member name), if anywhere.
  bool in_key = false, in_record_key = false;
  std::string* name = nullptr;
  // The record member name being read, up to the length of "deps", and
  // whether the member is "deps".
  std::string key;
  bool key_too_long = false, key_is_deps = false;
  // The number being read: its first significant digits, as many as decide
  // whether it fits a double, and the powers of ten.
  std::string digits;
  int64_t point = 0, exponent = 0;
  int exponent_sign = 1;
  // Positions: the piece being read, the bytes before it, 1 plus the line
  // feeds so far, and the offset at which the current line starts.
  const char* piece = nullptr;
  size_t offset = 0, line = 1, line_start = 0;
  const char* error_message = nullptr;
  size_t error_offset = 0, error_line = 0, error_line_start = 0;
  JsonRecord record;
};

JsonReader::JsonReader() : machine(new Machine) {}

JsonReader::~JsonReader() = default;

void JsonReader::feed(const char* text, size_t size) {
  machine->feed(text, size);
}

bool JsonReader::finish(JsonRecord* record, JsonError* error) {
  return machine->finish(record, error);
}

void JsonReader::Machine::fail(const char* message, const char* at) {
  fail_at_offset(message, offset + static_cast<size_t>(at - piece));
}

void JsonReader::Machine::fail_at_offset(const char* message, size_t at) {
  error_message = message;
  error_offset = at;
  error_line = line;
  error_line_start = line_start;
  expect = Expect::Failed;
}

const char* JsonReader::Machine::skip_whitespace(const char* p, const char* end) {
  while (p < end) {
    char c = *p;
    if (c == ' ' || c == '\t' || c == '\r') {
      ++p;
    } else if (c == '\n') {
      ++line;
      ++p;
      line_start = offset + static_cast<size_t>(p - piece);
      // Pretty-printed text indents each line: eight spaces at a time.
      uint64_t word;
      while (end - p >= 8) {
        memcpy(&word, p, 8);
        if (word != 0x2020202020202020ULL) break;
        p += 8;
      }
    } else {
      break;
    }
  }
  return p;
}

const char* JsonReader::Machine::open_container(const char* p, Container container) {
  if (depth == kJsonMaxDepth) {
    fail("recursion limit exceeded", p);
    return p;
  }
  stack[depth++] = container;
  expect = is_object(container) ? Expect::FirstInObject : Expect::FirstInArray;
  return p + 1;
}

const char* JsonReader::Machine::close_container(const char* p) {
  --depth;
  expect = Expect::AfterValue;
  return p + 1;
}

// At the first character of a value, whitespace skipped.
const char* JsonReader::Machine::begin_value(const char* p) {
  char c = *p;
  Container parent = depth > 0 ? stack[depth - 1] : Container::Array;
  bool first_of_top_array = false;
  if (depth == 1 && parent == Container::TopArray && top_array_values++ == 0) {
    top_array_first_is_object = c == '{';
    first_of_top_array = true;
  }
  bool is_deps = parent == Container::Record && key_is_deps;
  if (is_deps) {
    record.deps_names.clear();
    record.deps_is_object = c == '{';
  }
  switch (c) {
    case '{':
      if (depth == 0) top_is_object = true;
      if (depth == 0 || first_of_top_array) return open_container(p, Container::Record);
      return open_container(p, is_deps ? Container::Deps : Container::Object);
    case '[': return open_container(p, depth == 0 ? Container::TopArray : Container::Array);
    case '"':
      in_key = false;
      in_record_key = false;
      name = nullptr;
      expect = Expect::String;
      return p + 1;
    case 't': literal = "true"; break;
    case 'f': literal = "false"; break;
    case 'n': literal = "null"; break;
    default:
      if (c != '-' && !is_digit(c)) {
        fail("expected value", p);
        return p;
      }
      digits.clear();
      point = 0;
      exponent = 0;
      exponent_sign = 1;
      expect = Expect::Number;
      substate = AfterMinus;
      return c == '-' ? p + 1 : read_number(p, p + 1);
  }
  expect = Expect::Literal;
  substate = 1;
  return p + 1;
}

// At the opening quote of a member name.
const char* JsonReader::Machine::begin_member_name(const char* p) {
  Container container = stack[depth - 1];
  in_key = true;
  in_record_key = container == Container::Record;
  name = nullptr;
  if (container == Container::Deps) {
    record.deps_names.emplace_back();
    name = &record.deps_names.back();
  } else if (in_record_key) {
    key.clear();
    key_too_long = false;
  }
  expect = Expect::String;
  return p + 1;
}

// Decoded string text goes to the "deps" name being read, or, up to the
// length of "deps", to the record's member name; other strings are only
// checked.
void JsonReader::Machine::append_to_string(const char* text, size_t size) {
  if (name) {
    name->append(text, size);
  } else if (in_record_key) {
    if (key.size() + size <= 4)
      key.append(text, size);
    else
      key_too_long = true;
  }
}

const char* JsonReader::Machine::read_string(const char* p, const char* end) {
  bool keep = name || in_record_key;
  for (;;) {
    const char* run = p;
    p = find_string_stop(p, end);
    if (keep && p > run) append_to_string(run, static_cast<size_t>(p - run));
    if (p == end) return p;
    char c = *p;
    if (c == '"') {
      ++p;
      if (in_record_key) key_is_deps = !key_too_long && key == "deps";
      expect = in_key ? Expect::Colon : Expect::AfterValue;
      return p;
    }
    if (c != '\\') {
      fail("control character (\\u0000-\\u001F) found while parsing a string", p);
      return p;
    }
    ++p;
    if (p == end) {
      expect = Expect::Escape;
      return p;
    }
    p = read_escape(p, end);
    if (expect != Expect::String) return p;
  }
}

// After a backslash: the escape, or as much of it as this piece holds.
const char* JsonReader::Machine::read_escape(const char* p, const char* end) {
  if (expect == Expect::String || expect == Expect::Escape) {
    if (*p != 'u') {
      char decoded = simple_escape(*p);
      if (decoded == 0) {
        fail("invalid escape", p);
        return p;
      }
      append_to_string(&decoded, 1);
      expect = Expect::String;
      return p + 1;
    }
    expect = Expect::Hex;
    substate = 0;
    escape_value = 0;
    leading_surrogate = 0;
    ++p;
  }
  for (;;) {
    if (p == end) return p;
    if (expect == Expect::SurrogateBackslash || expect == Expect::SurrogateU) {
      if (*p != (expect == Expect::SurrogateBackslash ? '\\' : 'u')) {
        fail("unexpected end of hex escape", p);
        return p;
      }
      ++p;
      if (expect == Expect::SurrogateU) {
        expect = Expect::Hex;
        substate = 0;
        escape_value = 0;
      } else {
        expect = Expect::SurrogateU;
      }
      continue;
    }
    int digit = hex_value(*p);
    if (digit < 0) {
      fail("invalid escape", p);
      return p;
    }
    escape_value = escape_value * 16 + static_cast<uint32_t>(digit);
    if (++substate < 4) {
      ++p;
      continue;
    }
    bool trailing = escape_value >= 0xDC00 && escape_value <= 0xDFFF;
    uint32_t code_point = escape_value;
    if (leading_surrogate != 0) {
      // A leading surrogate must be followed by a trailing one.
      if (!trailing) {
        fail("lone leading surrogate in hex escape", p);
        return p;
      }
      code_point = 0x10000 + ((leading_surrogate - 0xD800) << 10) + (escape_value - 0xDC00);
    } else if (trailing) {
      // A trailing surrogate with no leading one before it is as lone as a
      // leading one without its partner.
      fail("lone leading surrogate in hex escape", p);
      return p;
    } else if (escape_value >= 0xD800 && escape_value <= 0xDBFF) {
      leading_surrogate = escape_value;
      expect = Expect::SurrogateBackslash;
      ++p;
      continue;
    }
    if (name || in_record_key) {
      std::string encoded;
      append_utf8(code_point, &encoded);
      append_to_string(encoded.data(), encoded.size());
    }
    expect = Expect::String;
    return p + 1;
  }
}

const char* JsonReader::Machine::read_number(const char* p, const char* end) {
  for (; p < end; ++p) {
    char c = *p;
    bool digit = is_digit(c);
    if (substate == AfterE && (c == '+' || c == '-')) {
      exponent_sign = c == '-' ? -1 : 1;
      substate = AfterSign;
      continue;
    }
    bool required = digit_required(substate);
    if (required ? !digit : (digit && substate == AfterZero)) {
      fail("invalid number", p);
      return p;
    }
    if (required) {
      if (substate == AfterMinus)
        substate = c == '0' ? AfterZero : Integer;
      else
        substate = substate == AfterPoint ? Fraction : Exponent;
    }
    if (digit) {
      if (substate == Exponent) {
        exponent = exponent * 10 + (c - '0');
        if (exponent > kPowerLimit) exponent = kPowerLimit;
        continue;
      }
      if (digits.empty() && c == '0') {
        // A leading zero is not significant, but one after the point moves
        // the first significant digit down.
        if (substate == Fraction) point = point > -kPowerLimit ? point - 1 : point;
      } else {
        if (digits.size() < kRangeDigits) digits.push_back(c);
        if (substate != Fraction && point < kPowerLimit) ++point;
      }
      continue;
    }
    if (c == '.' && (substate == AfterZero || substate == Integer)) {
      substate = AfterPoint;
      continue;
    }
    if ((c == 'e' || c == 'E') &&
        (substate == AfterZero || substate == Integer || substate == Fraction)) {
      substate = AfterE;
      continue;
    }
    end_number(offset + static_cast<size_t>(p - piece));
    return p;
  }
  return p;
}

// The number ends before `end_offset`; it must fit a double.
void JsonReader::Machine::end_number(size_t end_offset) {
  expect = Expect::AfterValue;
  if (digits.empty()) return;  // zero, whatever its exponent
  // The value is 0.DIGITS times ten to this power.
  int64_t power = point + exponent_sign * exponent;
  if (power < 300) return;
  bool in_range = power <= 310;
  if (in_range) {
    std::string text = "0." + digits + "e" + std::to_string(power);
    in_range = !std::isinf(strtod(text.c_str(), nullptr));
  }
  if (!in_range) fail_at_offset("number out of range", end_offset - 1);
}

void JsonReader::Machine::feed(const char* text, size_t size) {
  piece = text;
  const char* p = text;
  const char* end = text + size;
  while (p < end) {
    switch (expect) {
      case Expect::Failed: p = end; break;
      case Expect::String: p = read_string(p, end); break;
      case Expect::Escape:
      case Expect::Hex:
      case Expect::SurrogateBackslash:
      case Expect::SurrogateU:
        p = read_escape(p, end);
        if (expect == Expect::String) p = read_string(p, end);
        break;
      case Expect::Number: p = read_number(p, end); break;
      case Expect::Literal:
        while (p < end && literal[substate]) {
          if (*p != literal[substate]) {
            fail("expected ident", p);
            break;
          }
          ++p;
          ++substate;
        }
        if (expect == Expect::Literal && !literal[substate]) expect = Expect::AfterValue;
        break;
      default:
        // Stay here while the text is punctuation and whitespace.
        while (is_structural(expect)) {
          if (p < end && static_cast<unsigned char>(*p) <= ' ') p = skip_whitespace(p, end);
          if (p == end) break;
          char c = *p;
          switch (expect) {
            case Expect::Value: p = begin_value(p); break;
            case Expect::FirstInArray: p = c == ']' ? close_container(p) : begin_value(p); break;
            case Expect::ValueAfterComma:
              if (c == ']')
                fail("trailing comma", p);
              else
                p = begin_value(p);
              break;
            case Expect::FirstInObject:
            case Expect::NameAfterComma:
              if (c == '"')
                p = begin_member_name(p);
              else if (c != '}')
                fail("key must be a string", p);
              else if (expect == Expect::FirstInObject)
                p = close_container(p);
              else
                fail("trailing comma", p);
              break;
            case Expect::Colon:
              if (c == ':') {
                expect = Expect::Value;
                ++p;
              } else {
                fail("expected `:`", p);
              }
              break;
            case Expect::AfterValue: {
              if (depth == 0) {
                fail("trailing characters", p);
                break;
              }
              bool object = is_object(stack[depth - 1]);
              if (c == (object ? '}' : ']')) {
                p = close_container(p);
              } else if (c == ',') {
                expect = object ? Expect::NameAfterComma : Expect::ValueAfterComma;
                ++p;
              } else {
                fail(object ? "expected `,` or `}`" : "expected `,` or `]`", p);
              }
              break;
            }
            default: break;
          }
        }
    }
  }
  offset += size;
}

bool JsonReader::Machine::finish(JsonRecord* out, JsonError* error) {
  const char* at_end = nullptr;  // the message of an error at the end
  if (expect == Expect::Number) {
    if (digit_required(substate))
      at_end = "invalid number";
    else
      end_number(offset);
  }
  switch (expect) {
    case Expect::Literal: at_end = "expected ident"; break;
    case Expect::String:
    case Expect::Escape:
    case Expect::Hex:
    case Expect::SurrogateBackslash:
    case Expect::SurrogateU: at_end = "EOF while parsing a string"; break;
    case Expect::Value:
    case Expect::ValueAfterComma:
    case Expect::NameAfterComma: at_end = "EOF while parsing a value"; break;
    case Expect::FirstInArray: at_end = "EOF while parsing a list"; break;
    case Expect::FirstInObject:
    case Expect::Colon: at_end = "EOF while parsing an object"; break;
    case Expect::AfterValue:
      if (depth > 0)
        at_end = is_object(stack[depth - 1]) ? "EOF while parsing an object"
                                             : "EOF while parsing a list";
      break;
    default: break;
  }
  bool error_at_end = at_end != nullptr;
  if (error_at_end) fail_at_offset(at_end, offset);
  if (expect != Expect::Failed) {
    record.has_record = top_is_object || (top_array_values == 1 && top_array_first_is_object);
    *out = record.has_record ? std::move(record) : JsonRecord();
    return true;
  }
  *out = JsonRecord();
  error->message = error_message;
  error->line = error_line;
  error->column = error_offset - error_line_start + (error_at_end ? 0 : 1);
  return false;
}

bool read_json_record(const std::string& text, JsonRecord* record, JsonError* error) {
  JsonReader reader;
  reader.feed(text.data(), text.size());
  return reader.finish(record, error);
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
