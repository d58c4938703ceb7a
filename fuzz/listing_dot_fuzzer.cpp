// SPDX-License-Identifier: BSD-2-Clause
// Fuzzing of the listing parser and the DOT writer: whatever the bytes of a
// listing, the names it yields are sound, and the DOT text written for them
// reads back to exactly the same names and edges.

#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dependency_table.h"
#include "graph_writer.h"
#include "listing.h"
#include "utf8.h"

namespace {

// Reads the statements that write_graph makes, undoing its escapes.
// Returns false on anything else.
bool read_dot(const std::string& dot, std::map<std::string, std::set<std::string>>* edges) {
  size_t at = 0;
  auto expect = [&](const std::string& word) {
    if (dot.compare(at, word.size(), word) != 0) return false;
    at += word.size();
    return true;
  };
  auto name = [&](std::string* out) {
    if (!expect("\"")) return false;
    out->clear();
    while (at < dot.size() && dot[at] != '"') {
      if (dot[at] == '\\') {
        ++at;
        if (at == dot.size() || (dot[at] != '\\' && dot[at] != '"')) return false;
      }
      out->push_back(dot[at++]);
    }
    return expect("\"");
  };
  if (!expect("digraph {\n")) return false;
  while (!expect("}\n")) {
    std::string node, dependent;
    if (!expect("\t") || !name(&node)) return false;
    if (edges->count(node)) return false;  // one statement per node
    std::set<std::string>& out = (*edges)[node];
    if (expect(";\n")) continue;
    if (!expect(" -> ")) return false;
    if (expect("{ ")) {
      size_t count = 0;
      while (!expect("};\n")) {
        if (!name(&dependent) || !expect(" ")) return false;
        out.insert(dependent);
        ++count;
      }
      if (count < 2) return false;
    } else {
      if (!name(&dependent) || !expect(";\n")) return false;
      out.insert(dependent);
    }
  }
  return at == dot.size();
}

int output_file() {
  static int fd = -1;
  if (fd < 0) {
    char path[] = "/tmp/pkgdot-fuzz-XXXXXX";
    fd = mkstemp(path);
    if (fd < 0) abort();
    unlink(path);
  }
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = decode_lossy(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<InstalledPackage> listing = parse_listing(text);

  // Each name is a line's text before its first space and last '-' there.
  for (const InstalledPackage& package : listing) {
    if (package.name.find('\n') != std::string::npos) abort();
    if (package.name.find(' ') != std::string::npos) abort();
    if (text.find(package.name + "-") == std::string::npos) abort();
  }

  // A graph in which each listed name depends on the next one.
  DependencyTable table;
  for (size_t i = 0; i < listing.size(); ++i) {
    DependencyList& list = table[listing[i].name];
    if (!list) list.emplace();
    if (i + 1 < listing.size()) list->push_back(listing[i + 1].name);
  }
  for (auto& entry : table) {
    std::sort(entry.second->begin(), entry.second->end());
    entry.second->erase(std::unique(entry.second->begin(), entry.second->end()),
                        entry.second->end());
  }
  // The whole text as one more name, absent list, so that any bytes reach the writer.
  table.emplace(text, std::nullopt);

  int fd = output_file();
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) abort();
  std::string error;
  if (!write_graph(table, fd, &error)) abort();
  off_t length = lseek(fd, 0, SEEK_END);
  std::string dot(static_cast<size_t>(length), '\0');
  if (pread(fd, &dot[0], dot.size(), 0) != length) abort();

  std::map<std::string, std::set<std::string>> edges;
  if (!read_dot(dot, &edges)) abort();
  std::map<std::string, std::set<std::string>> expected;
  for (const auto& entry : table) {
    expected[entry.first];
    if (!entry.second) continue;
    for (const std::string& dependency : *entry.second) expected[dependency].insert(entry.first);
  }
  if (edges != expected) abort();
  return 0;
}
