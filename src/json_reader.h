// SPDX-License-Identifier: BSD-2-Clause
// A validating reader for the JSON record that the package manager prints.
//
// It checks the text against RFC 8259 as it arrives, piece by piece, with
// arrays and objects nested at most 127 levels deep ("recursion limit
// exceeded" beyond), and keeps only what the dependency list needs, so a
// record of any size (a package with a large "files" member) is read in
// the same small memory.
#ifndef PKGDOT_JSON_READER_H_
#define PKGDOT_JSON_READER_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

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
// may go on feeding what remains of its input. A piece is read only within
// its `size` bytes and need not outlive the call.
class JsonReader {
 public:
  JsonReader();
  ~JsonReader();
  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;

  void feed(const char* text, size_t size);
  // Returns true and fills `record`, or false and fills `error`. Call once,
  // after the last piece.
  bool finish(JsonRecord* record, JsonError* error);

 private:
  struct Machine;  // the reader's steps and its state between pieces
  std::unique_ptr<Machine> machine;
};

// Reads `text` as exactly one JSON value with optional whitespace around
// it. Returns true and fills `record`, or false and fills `error`.
bool read_json_record(const std::string& text, JsonRecord* record, JsonError* error);

// "Error(\"MESSAGE\", line: L, column: C)", the message in quoted form.
std::string describe_json_error(const JsonError& error);

#endif  // PKGDOT_JSON_READER_H_
