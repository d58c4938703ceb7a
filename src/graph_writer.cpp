// SPDX-License-Identifier: BSD-2-Clause
#include "graph_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "system_error.h"
#include "write_all.h"

namespace {

// The entries of a table keyed by package name, in ascending byte order of
// the names: the fixed order that makes the output the same on every run.
template <typename Table>
std::vector<const typename Table::value_type*> sorted_by_name(const Table& table) {
  std::vector<const typename Table::value_type*> entries;
  entries.reserve(table.size());
  for (const auto& entry : table) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(),
            [](const typename Table::value_type* a, const typename Table::value_type* b) {
              return a->first < b->first;
            });
  return entries;
}

}  // namespace

DependentsTable invert_dependencies(const DependencyTable& table) {
  const std::vector<const DependencyTable::value_type*> entries = sorted_by_name(table);

  // Every name gets a number, the table's own first; each edge is kept as
  // the number of its dependency, in the order met. Then the dependents of
  // each name are laid side by side in one array, so that each list is
  // made once at its final size rather than grown one name at a time.
  std::unordered_map<std::string_view, uint32_t> numbers;
  numbers.reserve(table.size());
  std::vector<std::string_view> names;
  names.reserve(table.size());
  for (const DependencyTable::value_type* entry : entries) {
    numbers.emplace(entry->first, static_cast<uint32_t>(names.size()));
    names.push_back(entry->first);
  }
  std::vector<uint32_t> edges;
  std::vector<size_t> counts(names.size());
  for (const DependencyTable::value_type* entry : entries) {
    if (!entry->second) continue;
    for (const PackageName& dependency : *entry->second) {
      auto placed = numbers.try_emplace(dependency, static_cast<uint32_t>(names.size()));
      if (placed.second) {
        names.push_back(dependency);
        counts.push_back(0);
      }
      ++counts[placed.first->second];
      edges.push_back(placed.first->second);
    }
  }
  std::vector<size_t> starts(names.size() + 1, 0);
  for (size_t i = 0; i < names.size(); ++i) starts[i + 1] = starts[i] + counts[i];
  std::vector<std::string_view> side_by_side(edges.size());
  std::vector<size_t> next(starts.begin(), starts.end() - 1);
  size_t edge = 0;
  for (const DependencyTable::value_type* entry : entries) {
    if (!entry->second) continue;
    for (size_t i = 0; i < entry->second->size(); ++i)
      side_by_side[next[edges[edge++]]++] = entry->first;
  }

  DependentsTable dependents;
  dependents.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (counts[i] == 0) {
      dependents.emplace(names[i], std::nullopt);
    } else {
      dependents.emplace(names[i],
                         std::vector<std::string_view>(
                             side_by_side.begin() + static_cast<ptrdiff_t>(starts[i]),
                             side_by_side.begin() + static_cast<ptrdiff_t>(starts[i + 1])));
    }
  }
  return dependents;
}

namespace {

// Appends `name` as a DOT quoted string, with its backslashes and double
// quotes escaped so that any name stays one identifier.
void append_dot_name(std::string_view name, std::string* out) {
  out->push_back('"');
  size_t run = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c != '"' && c != '\\') continue;
    out->append(name.data() + run, i - run);
    out->push_back('\\');
    run = i;  // the quote or backslash itself starts the next run
  }
  out->append(name.data() + run, name.size() - run);
  out->push_back('"');
}

// Collects output and writes it in large blocks. The first failed write
// stops all further writing; its error number is kept for the end.
struct OutputBuffer {
  int fd;
  int error = 0;
  std::string pending;

  explicit OutputBuffer(int descriptor) : fd(descriptor) { pending.reserve(kBlock + 4096); }

  static const size_t kBlock = 1 << 16;

  void flush() {
    if (error == 0) error = write_all(fd, pending.data(), pending.size());
    pending.clear();
  }

  void maybe_flush() {
    if (pending.size() >= kBlock) flush();
  }
};

}  // namespace

bool write_graph(const DependencyTable& table, int fd, std::string* error) {
  DependentsTable dependents = invert_dependencies(table);
  const std::vector<const DependentsTable::value_type*> statements = sorted_by_name(dependents);

  OutputBuffer out(fd);
  out.pending += "digraph {\n";
  for (const DependentsTable::value_type* statement : statements) {
    out.pending.push_back('\t');
    append_dot_name(statement->first, &out.pending);
    const auto& list = statement->second;
    if (!list) {
      out.pending += ";\n";
    } else if (list->size() == 1) {
      out.pending += " -> ";
      append_dot_name(list->front(), &out.pending);
      out.pending += ";\n";
    } else {
      out.pending += " -> { ";
      for (std::string_view dependent : *list) {
        append_dot_name(dependent, &out.pending);
        out.pending.push_back(' ');
        out.maybe_flush();
      }
      out.pending += "};\n";
    }
    out.maybe_flush();
  }
  out.pending += "}\n";
  out.flush();
  if (out.error != 0) {
    *error = "failed printing to stdout: " + plain_error_text(out.error);
    return false;
  }
  return true;
}
