// UTF-8 decoding of the bytes that child processes write.
#ifndef PKGDOT_UTF8_H_
#define PKGDOT_UTF8_H_

#include <cstddef>
#include <cstdint>
#include <string>

// Decodes the code point at `text[at]`, and returns the number of bytes it
// takes. For an invalid sequence, returns the length of its maximal invalid
// part (at least 1) and sets `*code_point` to U+FFFD.
size_t next_code_point(const std::string& text, size_t at, uint32_t* code_point);

// Returns `bytes` with every invalid UTF-8 sequence replaced by U+FFFD, one
// replacement per maximal invalid part. Valid input is returned unchanged,
// without a copy when the caller moves it in.
std::string decode_lossy(std::string bytes);

// Appends the UTF-8 encoding of `code_point` to `out`.
void append_utf8(uint32_t code_point, std::string* out);

#endif  // PKGDOT_UTF8_H_
