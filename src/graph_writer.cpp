#include "graph_writer.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>

#include "system_error.h"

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

  DependentsTable dependents;
  dependents.reserve(table.size());
  for (const DependencyTable::value_type* entry : entries) {
    const std::string_view package = entry->first;
    dependents.emplace(package, std::nullopt);  // kept if already a key
    if (!entry->second) continue;
    for (const PackageName& dependency : *entry->second) {
      std::optional<std::vector<std::string_view>>& list = dependents[std::string_view(dependency)];
      if (!list) list.emplace();
      list->push_back(package);
    }
  }
  return dependents;
}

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

namespace {

// Collects output and writes it in large blocks. The first failed write
// stops all further writing; its error number is kept for the end.
struct OutputBuffer {
  int fd;
  int error = 0;
  std::string pending;

  explicit OutputBuffer(int descriptor) : fd(descriptor) { pending.reserve(kBlock + 4096); }

  static const size_t kBlock = 1 << 16;

  void flush() {
    size_t done = 0;
    while (error == 0 && done < pending.size()) {
      ssize_t count = write(fd, pending.data() + done, pending.size() - done);
      if (count < 0) {
        if (errno != EINTR) error = errno;
        continue;
      }
      done += static_cast<size_t>(count);
    }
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
