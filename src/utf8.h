// SPDX-License-Identifier: BSD-2-Clause
// UTF-8 decoding of the bytes that child processes write.
#ifndef PKGDOT_UTF8_H_
#define PKGDOT_UTF8_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

// Decodes the code point at `text[at]`, and returns the number of bytes it
// takes. For an invalid sequence, returns the length of its maximal invalid
// part (at least 1) and sets `*code_point` to U+FFFD.
size_t next_code_point(const std::string& text, size_t at, uint32_t* code_point);

// Returns `bytes` with every invalid UTF-8 sequence replaced by U+FFFD, one
// replacement per maximal invalid part. Valid input is returned unchanged,
// without a copy when the caller moves it in.
std::string decode_lossy(std::string bytes);

// Where a LossyDecoder hands its text, piece by piece, in order.
typedef std::function<void(const char* text, size_t size)> TextSink;

// The same decoding for bytes that arrive in pieces: a sequence cut by the
// end of a piece is completed from the next one, so the text handed on is
// that of decode_lossy on all the bytes together. Valid bytes are handed on
// where they lie, without a copy.
class LossyDecoder {
 public:
  explicit LossyDecoder(TextSink sink) : sink(std::move(sink)) {}
  void decode(const char* bytes, size_t size);
  // The end of the bytes: a sequence still cut short becomes U+FFFD.
  void finish();

 private:
  void hold_cut(const unsigned char* bytes, size_t size);

  TextSink sink;
  unsigned char pending[4];  // the start of a sequence cut by a piece's end
  size_t pending_size = 0;
  std::string copy;  // a piece with a fault in it, as decoded
};

// Appends the UTF-8 encoding of `code_point` to `out`.
void append_utf8(uint32_t code_point, std::string* out);

#endif  // PKGDOT_UTF8_H_
