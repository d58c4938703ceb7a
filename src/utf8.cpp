// SPDX-License-Identifier: BSD-2-Clause
#include "utf8.h"

#include <string.h>

namespace {

const uint32_t kReplacement = 0xFFFD;
const char kReplacementBytes[] = "\xEF\xBF\xBD";

inline bool is_continuation(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// Decodes the sequence at `p`, of which `available` bytes exist. Returns
// its length, or for an invalid one the length of its maximal invalid part
// with U+FFFD; `*cut` tells whether it was invalid only because the bytes
// ran out.
size_t decode_sequence(const unsigned char* p, size_t available, uint32_t* code_point, bool* cut) {
  *cut = false;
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
    if (i >= available) {
      *cut = true;
      *code_point = kReplacement;
      return i;
    }
    if (!is_continuation(p[i], low, high)) {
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

// The length of the valid UTF-8 at the start of `bytes`; most output is
// valid, and most of it ASCII, eight bytes at a time. A real U+FFFD counts
// as valid.
size_t valid_prefix(const char* bytes, size_t size) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  size_t at = 0;
  while (at < size) {
    if (size - at >= 8) {
      uint64_t word;
      memcpy(&word, p + at, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        at += 8;
        continue;
      }
    }
    if (p[at] < 0x80) {
      ++at;
      continue;
    }
    uint32_t code_point;
    bool cut;
    size_t length = decode_sequence(p + at, size - at, &code_point, &cut);
    if (code_point == kReplacement && (length != 3 || memcmp(p + at, kReplacementBytes, 3) != 0))
      break;
    at += length;
  }
  return at;
}

}  // namespace

size_t next_code_point(const std::string& text, size_t at, uint32_t* code_point) {
  bool cut;
  return decode_sequence(reinterpret_cast<const unsigned char*>(text.data()) + at, text.size() - at,
                         code_point, &cut);
}

std::string decode_lossy(std::string bytes) {
  if (valid_prefix(bytes.data(), bytes.size()) == bytes.size()) return bytes;
  std::string text;
  text.reserve(bytes.size() + 16);
  LossyDecoder decoder([&text](const char* piece, size_t size) { text.append(piece, size); });
  decoder.decode(bytes.data(), bytes.size());
  decoder.finish();
  return text;
}

void LossyDecoder::decode(const char* bytes, size_t size) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  size_t at = 0;
  if (pending_size > 0) {
    // Complete the cut sequence with at most the bytes it still lacks.
    unsigned char joined[4];
    memcpy(joined, pending, pending_size);
    size_t taken = 0;
    while (pending_size + taken < 4 && taken < size) {
      joined[pending_size + taken] = p[taken];
      ++taken;
    }
    uint32_t code_point;
    bool cut;
    size_t length = decode_sequence(joined, pending_size + taken, &code_point, &cut);
    if (cut) {  // still short: the piece was smaller than what is missing
      hold_cut(joined, pending_size + taken);
      return;
    }
    // The pending bytes are a valid start, so the sequence, or its invalid
    // part, reaches past them.
    at = length - pending_size;
    pending_size = 0;
    if (code_point == kReplacement)
      sink(kReplacementBytes, 3);
    else
      sink(reinterpret_cast<const char*>(joined), length);
  }

  size_t valid = at + valid_prefix(bytes + at, size - at);
  uint32_t code_point;
  bool cut = false;
  if (valid < size) decode_sequence(p + valid, size - valid, &code_point, &cut);
  if (valid == size || cut) {
    if (valid > at) sink(bytes + at, valid - at);
    hold_cut(p + valid, size - valid);
    return;
  }
  // A fault: the rest of the piece is decoded into a copy.
  copy.assign(bytes + at, valid - at);
  at = valid;
  while (at < size) {
    size_t run = valid_prefix(bytes + at, size - at);
    copy.append(bytes + at, run);
    at += run;
    if (at == size) break;
    size_t length = decode_sequence(p + at, size - at, &code_point, &cut);
    if (cut) {
      hold_cut(p + at, size - at);
      break;
    }
    copy += kReplacementBytes;
    at += length;
  }
  if (!copy.empty()) sink(copy.data(), copy.size());
}

// Keeps the start of a sequence cut by the end of a piece (at most three
// bytes) for the next piece.
void LossyDecoder::hold_cut(const unsigned char* bytes, size_t size) {
  memmove(pending, bytes, size);
  pending_size = size;
}

void LossyDecoder::finish() {
  if (pending_size == 0) return;
  pending_size = 0;
  sink(kReplacementBytes, 3);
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
