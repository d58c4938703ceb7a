// SPDX-License-Identifier: BSD-2-Clause
// Character classes for the quoted form of a text, generated from the
// Unicode Character Database by tools/gen_unicode_tables.py. ASCII is not in
// the tables; the quoted form handles it on its own.
#ifndef PKGDOT_UNICODE_TABLES_H_
#define PKGDOT_UNICODE_TABLES_H_

#include <cstddef>
#include <cstdint>

struct CodePointRange {
  uint32_t first;
  uint32_t last;  // inclusive
};

// Code points from U+0080 up that are not printable: controls, format
// characters, surrogates, private use, separators other than U+0020, and
// every unassigned code point. Sorted and disjoint.
extern const CodePointRange unprintable_ranges[];
extern const size_t unprintable_ranges_count;

// Code points with the Grapheme_Extend property: the combining marks that
// attach to the character before them. Sorted and disjoint.
extern const CodePointRange grapheme_extend_ranges[];
extern const size_t grapheme_extend_ranges_count;

#endif  // PKGDOT_UNICODE_TABLES_H_
