// SPDX-License-Identifier: BSD-2-Clause
#include "quote.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "unicode_tables.h"
#include "utf8.h"

namespace {

// Builds the quoted form one code point at a time: quote_text decodes, escapes the special
// characters itself and asks stands_unescaped about the others. The table lookup in in_ranges
// takes the last range that starts at or before the code point, the only one that can hold it, so
// the tables must stay sorted and disjoint.
bool in_ranges(const CodePointRange* ranges, size_t count, uint32_t code_point) {
  const CodePointRange* end = ranges + count;
  const CodePointRange* range =
      std::upper_bound(ranges, end, code_point,
                       [](uint32_t value, const CodePointRange& r) { return value < r.first; });
  if (range == ranges) return false;
  --range;
  return code_point <= range->last;
}

// Whether a code point is printed as it is in the quoted form.
bool stands_unescaped(uint32_t code_point) {
  if (code_point < 0x80) return code_point >= 0x20 && code_point != 0x7F;
  return !in_ranges(unprintable_ranges, unprintable_ranges_count, code_point) &&
         !in_ranges(grapheme_extend_ranges, grapheme_extend_ranges_count, code_point);
}

}  // namespace

std::string quote_text(const std::string& text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('"');
  size_t at = 0;
  while (at < text.size()) {
    uint32_t code_point;
    size_t length = next_code_point(text, at, &code_point);
    // Backslash and double quote are printable, so they must be caught here before
    // stands_unescaped would pass them unchanged.
    switch (code_point) {
      case '\\': quoted += "\\\\"; break;
      case '"': quoted += "\\\""; break;
      case '\t': quoted += "\\t"; break;
      case '\r': quoted += "\\r"; break;
      case '\n': quoted += "\\n"; break;
      case '\0': quoted += "\\0"; break;
      default:
        if (stands_unescaped(code_point)) {
          append_utf8(code_point, &quoted);
        } else {
          char escape[16];
          snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(code_point));
          quoted += escape;
        }
    }
    at += length;
  }
  quoted.push_back('"');
  return quoted;
}
