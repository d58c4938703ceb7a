// SPDX-License-Identifier: BSD-2-Clause
#include "graph_writer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "gtest/gtest.h"
#include "test_support.h"

namespace {

// The DOT text that write_graph produces for `table`.
std::string graph_of(const DependencyTable& table) {
  TempDir dir;
  std::string path = dir.path + "/out.dot";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and so cannot
  // stand in a function that returns a string.
  EXPECT_GE(fd, 0);
  std::string error;
  EXPECT_TRUE(write_graph(table, fd, &error)) << error;
  // write_graph leaves the descriptor to its caller, so it is closed here, before the file is read
  // back by its path.
  close(fd);
  std::string dot = read_file(path);
  check_with_graphviz(dot);
  return dot;
}

// A package recorded with an empty list of dependencies, as distinct from std::nullopt, which
// holds no list at all.
const std::vector<std::string> none;

TEST(InvertDependenciesTest, ListsDependentsInByteOrder) {
  DependencyTable table = {
      {"git", std::vector<std::string>{"expat", "pcre2"}},
      {"glib", std::vector<std::string>{"pcre2"}},
      {"expat", none},
      {"pcre2", none},
      {"curl", std::nullopt},
      {"A", std::vector<std::string>{"pcre2", "unrecorded"}},
  };
  DependentsTable dependents = invert_dependencies(table);
  // The six packages of the table and "unrecorded", which occurs only as a dependency of "A".
  // Counted before the lookups below, since operator[] of a standard map adds a key that it does
  // not find.
  EXPECT_EQ(dependents.size(), 7u);
  auto list = [](std::vector<std::string_view> v) { return std::optional(v); };
  // "A" is given last in the table but comes first here: its byte 0x41 is below that of any
  // lower-case letter. "git" precedes "glib" because 'i' is below 'l'.
  EXPECT_EQ(dependents["pcre2"], list({"A", "git", "glib"}));
  EXPECT_EQ(dependents["expat"], list({"git"}));
  EXPECT_EQ(dependents["unrecorded"], list({"A"}));
  // A package that nothing depends on has no list, rather than an empty one.
  EXPECT_EQ(dependents["git"], std::nullopt);
  EXPECT_EQ(dependents["curl"], std::nullopt);
}

// Edges run from a dependency to its dependents: a single dependent stands bare, several stand in
// braces, and a package without dependents is a statement of its own. Statements come in byte
// order, whatever the order in the table.
TEST(WriteGraphTest, WritesOneStatementPerPackage) {
  struct Case {
    DependencyTable table;
    std::string dot;
  } cases[] = {
      {{}, "digraph {\n}\n"},
      {{{"zstd", std::nullopt}}, "digraph {\n\t\"zstd\";\n}\n"},
      {{{"zstd", none}}, "digraph {\n\t\"zstd\";\n}\n"},
      {{{"git", std::vector<std::string>{"expat", "pcre2"}},
        {"glib", std::vector<std::string>{"pcre2"}},
        {"expat", none},
        {"pcre2", none}},
       "digraph {\n\t\"expat\" -> \"git\";\n\t\"git\";\n\t\"glib\";\n"
       "\t\"pcre2\" -> { \"git\" \"glib\" };\n}\n"},
      {{{"c", std::vector<std::string>{"lib"}},
        {"a", std::vector<std::string>{"lib"}},
        {"b", std::vector<std::string>{"lib"}},
        {"lib", none}},
       "digraph {\n\t\"a\";\n\t\"b\";\n\t\"c\";\n\t\"lib\" -> { \"a\" \"b\" \"c\" };\n}\n"},
      // A cycle keeps both of its edges.
      {{{"a", std::vector<std::string>{"b"}}, {"b", std::vector<std::string>{"a"}}},
       "digraph {\n\t\"a\" -> \"b\";\n\t\"b\" -> \"a\";\n}\n"},
      {{{"self", std::vector<std::string>{"self"}}}, "digraph {\n\t\"self\" -> \"self\";\n}\n"},
      // Names stay one identifier whatever they hold.
      {{{"two words", std::vector<std::string>{"say \"hi\"\\"}}, {"say \"hi\"\\", none}},
       "digraph {\n\t\"say \\\"hi\\\"\\\\\" -> \"two words\";\n\t\"two words\";\n}\n"},
      // The first and the last character are escaped too.
      {{{"\"lead", std::vector<std::string>{"\\lead"}}, {"\\lead", none}, {"end\\", none}},
       "digraph {\n\t\"\\\"lead\";\n\t\"\\\\lead\" -> \"\\\"lead\";\n\t\"end\\\\\";\n}\n"},
      {{{"tab\there", none}, {"caf\xC3\xA9", none}},
       "digraph {\n\t\"caf\xC3\xA9\";\n\t\"tab\there\";\n}\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(graph_of(c.table), c.dot);
}

TEST(WriteGraphTest, LargeGraphIsWrittenWhole) {
  DependencyTable table;
  for (int i = 0; i < 20000; ++i)
    table["package-" + std::to_string(i)] = std::vector<std::string>{"base"};
  // "base" sorts before every "package-" name, so its statement, with all 20000 dependents on one
  // line, comes first.
  table["base"] = none;
  std::string dot = graph_of(table);
  EXPECT_EQ(dot.compare(0, 50, "digraph {\n\t\"base\" -> { \"package-0\" \"package-1\" \"pa"), 0);
  // In byte order "package-9999" follows even "package-19999", as the first digit decides.
  const std::string end = "\t\"package-9999\";\n}\n";
  EXPECT_EQ(dot.compare(dot.size() - end.size(), end.size(), end), 0);
  // One line for each of the 20000 packages, one for "base", and the opening and closing lines.
  EXPECT_EQ(std::count(dot.begin(), dot.end(), '\n'), 20003);
}

TEST(WriteGraphTest, ReportsAFailedWrite) {
  if (access("/dev/full", F_OK) != 0) GTEST_SKIP() << "no /dev/full here (DragonFly has none)";
  // Opening /dev/full succeeds; it is the writes to it that fail, with ENOSPC.
  int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string error;
  // This graph is only 21 bytes long, so a writer that buffers has to flush before it returns to
  // report the failure.
  EXPECT_FALSE(write_graph({{"zstd", none}}, fd, &error));
  close(fd);
  // The message names stdout whichever descriptor was passed.
  EXPECT_EQ(error, "failed printing to stdout: No space left on device (os error 28)");
}

}  // namespace
