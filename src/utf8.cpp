#include "utf8.h"

#include <string.h>

namespace {

const uint32_t kReplacement = 0xFFFD;

inline bool is_continuation(unsigned char byte, unsigned char low = 0x80,
                            unsigned char high = 0xBF) {
  return byte >= low && byte <= high;
}

}  // namespace

size_t next_code_point(const std::string& text, size_t at, uint32_t* code_point) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data()) + at;
  size_t available = text.size() - at;
  unsigned char lead = p[0];
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  }
  size_t length;
  uint32_t value;
  // The range allowed for the second byte excludes overlong forms,
  // surrogates and code points above U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    *code_point = kReplacement;
    return 1;
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= available || !is_continuation(p[i], low, high)) {
      *code_point = kReplacement;
      return i;
    }
    low = 0x80;
    high = 0xBF;
    value = (value << 6) | (p[i] & 0x3F);
  }
  *code_point = value;
  return length;
}

std::string decode_lossy(std::string bytes) {
  size_t at = 0;
  // Most output is valid, and most of it ASCII, eight bytes at a time; find
  // the first fault before copying anything.
  while (at < bytes.size()) {
    uint64_t word;
    if (bytes.size() - at >= 8) {
      memcpy(&word, bytes.data() + at, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        at += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    uint32_t code_point;
    size_t length = next_code_point(bytes, at, &code_point);
    if (code_point == kReplacement && bytes.compare(at, length, "\xEF\xBF\xBD") != 0) break;
    at += length;
  }
  if (at == bytes.size()) return bytes;

  std::string text(bytes, 0, at);
  text.reserve(bytes.size() + 16);
  while (at < bytes.size()) {
    uint32_t code_point;
    size_t length = next_code_point(bytes, at, &code_point);
    if (code_point == kReplacement)
      text += "\xEF\xBF\xBD";
    else
      text.append(bytes, at, length);
    at += length;
  }
  return text;
}

void append_utf8(uint32_t code_point, std::string* out) {
  if (code_point < 0x80) {
    out->push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}
