// SPDX-License-Identifier: BSD-2-Clause
// The command line, the package manager's listing of installed packages,
// and the choice of the packages to graph.
#ifndef PKGDOT_LISTING_H_
#define PKGDOT_LISTING_H_

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dependency_table.h"

// The package names given on the command line; a name given twice is one.
typedef std::unordered_set<std::string> SelectionSet;

struct InstalledPackage {
  PackageName name;
};

// Every argument after the program name, as bytes.
SelectionSet read_selection(int argc, char** argv);

// The name on one line of `pkg info`: the line begins with the name and the
// version joined by '-', then spaces and a comment. A line without a space,
// one that begins with a space, one whose first spaces run to its end, and
// one whose first word has no '-' yield nothing.
std::optional<PackageName> parse_listing_line(std::string_view line);

// Every name that the lines of `text` yield, in order. Lines end at line
// feeds; a carriage return stays part of its line.
std::vector<InstalledPackage> parse_listing(std::string_view text);

// Runs `pkg info` and parses its output. On failure (the command cannot be
// run, or it exits with a failure status) returns false with the message
// for the fatal stop in `error`.
bool list_installed_packages(std::vector<InstalledPackage>* listing, std::string* error);

// The names of the listing to graph, in listing order: every one when the
// selection is empty, otherwise those in the selection.
std::vector<PackageName> select_packages(const std::vector<InstalledPackage>& listing,
                                         const SelectionSet& selection);

#endif  // PKGDOT_LISTING_H_
