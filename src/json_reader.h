// A validating reader for the JSON record that the package manager prints.
//
// It checks the text against RFC 8259 as it arrives, piece by piece, and
// keeps only what the dependency list needs, so a record of any size (a
// package with a large "files" member) is read in the same small memory.
#ifndef PKGDOT_JSON_READER_H_
#define PKGDOT_JSON_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Arrays and objects nest at most this deep; one more level is an error.
const int kJsonMaxDepth = 127;

// What the reader keeps of a valid JSON text.
struct JsonRecord {
  // The record: a top-level object, or the one object of a top-level array
  // that holds exactly one value (the shape newer package managers print).
  bool has_record = false;
  // Whether the record's "deps" member (the last one, if it is repeated) is
  // an object.
  bool deps_is_object = false;
  // That object's member names, decoded, in the order of the text; a
  // repeated name is kept each time.
  std::vector<std::string> deps_names;
};

struct JsonError {
  const char* message = "";  // one of the fixed texts, e.g. "trailing comma"
  size_t line = 0;           // 1 plus the line feeds before the error
  size_t column = 0;         // bytes of its line up to and including it
};

// Reads one JSON text given in pieces of any size, cut anywhere: feed each
// piece in order, then finish. The outcome is that of read_json_record on
// the pieces joined. After the first fault the rest is ignored, so a caller
// may go on feeding what remains of its input.
struct JsonReader {
  JsonReader();
  void feed(const char* text, size_t size);
  // Returns true and fills `record`, or false and fills `error`.
  bool finish(JsonRecord* record, JsonError* error);

  // The rest is the reader's own: its steps, and its state between pieces.
  enum class Expect : uint8_t;
  enum class Container : uint8_t;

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

  Expect expect;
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
  // The number being read: its significant digits (at most enough to decide
  // whether it fits a double), whether nonzero digits were dropped past
  // them, and the powers of ten.
  std::string digits;
  bool digits_dropped = false;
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

// Reads `text` as exactly one JSON value with optional whitespace around
// it. Returns true and fills `record`, or false and fills `error`.
bool read_json_record(const std::string& text, JsonRecord* record, JsonError* error);

// "Error(\"MESSAGE\", line: L, column: C)", the message in quoted form.
std::string describe_json_error(const JsonError& error);

#endif  // PKGDOT_JSON_READER_H_
