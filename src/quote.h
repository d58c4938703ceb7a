// SPDX-License-Identifier: BSD-2-Clause
// The quoted form of a text, used wherever a message embeds a text that may
// hold any character: an error description, a child's standard error.
#ifndef PKGDOT_QUOTE_H_
#define PKGDOT_QUOTE_H_

#include <string>

// Returns `text` between double quotes, with backslash, double quote, tab,
// carriage return, line feed and NUL written as \\ \" \t \r \n \0, every
// other character that is not printable and every combining mark written as
// \u{hex}, and everything else unchanged. An invalid UTF-8 sequence counts
// as U+FFFD.
std::string quote_text(const std::string& text);

#endif  // PKGDOT_QUOTE_H_
