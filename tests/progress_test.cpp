// SPDX-License-Identifier: BSD-2-Clause
#include "progress.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_support.h"

namespace {

TEST(ProgressLineTest, FitsTheTerminalAndShowsNoControls) {
  EXPECT_EQ(progress_line(312, "gettext-runtime", 80),
            "pkgdot: 312 packages read, reading gettext-runtime");
  EXPECT_EQ(progress_line(1, "zstd", 80), "pkgdot: 1 package read, reading zstd");
  EXPECT_EQ(progress_line(0, "git", 20), "pkgdot: 0 packages ");  // one column spare
  EXPECT_EQ(progress_line(2, "a\tb\x1b[2J\n", 80), "pkgdot: 2 packages read, reading a?b?[2J?");
  EXPECT_EQ(progress_line(2, "caf\xC3\xA9\xC2\x9B", 80),
            "pkgdot: 2 packages read, reading caf\xC3\xA9?");
}

// The shell command that runs `command` with its standard streams on a
// pseudo-terminal that script(1) records into `typescript`: util-linux's
// script takes the command as an option's value, the BSDs' as its last
// arguments. Empty where neither form can make a pseudo-terminal here.
std::string on_a_terminal(const std::string& command, const std::string& typescript) {
  if (run_shell("script -qec true /dev/null </dev/null >/dev/null 2>&1; echo $?").standard_output ==
      "0\n")
    return "script -qec '" + command + "' " + typescript;
  if (run_shell("script -q /dev/null true </dev/null >/dev/null 2>&1; echo $?").standard_output ==
      "0\n")
    return "script -q " + typescript + " sh -c '" + command + "'";
  return "";
}

// Standard error is a terminal (a pseudo-terminal that `script` records),
// standard output a file.
TEST(ProgressTest, ShowsAStatusLineOnlyOnATerminal) {
  StandinPkg pkg;
  pkg.set_database("package app\ndep lib\npackage lib\n");
  TempDir dir;
  std::string typescript = dir.path + "/typescript", graph = dir.path + "/graph.dot";
  // Skipped only where `script` cannot make a pseudo-terminal at all; a
  // failure of pkgdot under one fails the test.
  std::string probe = on_a_terminal("true", "/dev/null");
  if (probe.empty()) GTEST_SKIP() << "script cannot make a pseudo-terminal here";
  ProgramRun run = run_shell(on_a_terminal("\"$PKGDOT\" >" + graph, typescript) +
                             " </dev/null >/dev/null 2>&1; echo $?");
  ASSERT_EQ(run.standard_output, "0\n") << "pkgdot failed under a pseudo-terminal";
  const std::string expected = "digraph {\n\t\"app\";\n\t\"lib\" -> \"app\";\n}\n";
  EXPECT_EQ(read_file(graph), expected);
  std::string terminal = read_file(typescript);
  EXPECT_NE(terminal.find("\rpkgdot: 0 packages read, reading app\x1b[K"), std::string::npos)
      << terminal;
  // Erased before the graph: the last thing on the terminal is the erase.
  EXPECT_NE(terminal.find("\r\x1b[K"), std::string::npos) << terminal;

  // A fatal stop erases it before the diagnostic.
  pkg.set_database("package app\nexit 1\nstderr pkg: broken\\n\n");
  run_shell(on_a_terminal("\"$PKGDOT\" >/dev/null", typescript) + " </dev/null >/dev/null 2>&1");
  terminal = read_file(typescript);
  size_t erased = terminal.find("\r\x1b[KCould not get dependencies for package app:");
  EXPECT_NE(erased, std::string::npos) << terminal;

  // Not a terminal: not a trace of it.
  pkg.set_database("package app\ndep lib\npackage lib\n");
  ProgramRun piped = run_pkgdot({});
  EXPECT_EQ(piped.standard_error, "");
  EXPECT_EQ(piped.standard_output, expected);
}

}  // namespace
