// SPDX-License-Identifier: BSD-2-Clause
// Turns the dependency table into the graph of dependents and writes it as
// Graphviz DOT text.
#ifndef PKGDOT_GRAPH_WRITER_H_
#define PKGDOT_GRAPH_WRITER_H_

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dependency_table.h"

// For each package, the packages whose dependency lists name it; absent
// when none does. The names point into the dependency table it was made
// from, which must outlive it.
typedef std::unordered_map<std::string_view, std::optional<std::vector<std::string_view>>>
    DependentsTable;

// Inverts `table`. Every package of the table, and every name in one of its
// lists, is a key. The table is visited in ascending byte order of its
// names, so each list of dependents is in ascending byte order.
DependentsTable invert_dependencies(const DependencyTable& table);

// Writes the DOT digraph of `table` to descriptor `fd`: one statement per
// package, in ascending byte order of the names, each with an arrow to the
// packages that depend on it. Returns false with
// "failed printing to stdout: ERR" in `error` when the text cannot be
// written.
bool write_graph(const DependencyTable& table, int fd, std::string* error);

#endif  // PKGDOT_GRAPH_WRITER_H_
