// SPDX-License-Identifier: BSD-2-Clause
#include "progress.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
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
  // The ends of each range of controls, and what stands beside them.
  EXPECT_EQ(progress_line(2, std::string("\0\x1f \x7e\x7f\xC2\x80\xC2\x9f\xC2\xa0", 11), 80),
            "pkgdot: 2 packages read, reading ?? ~???\xC2\xA0");
  // Columns are characters, not bytes: the last column is a two-byte one.
  EXPECT_EQ(progress_line(2, "caf\xC3\xA9x", 38), "pkgdot: 2 packages read, reading caf\xC3\xA9");
}

// What update_progress and clear_progress write, with standard error on a
// file for the length of the test.
struct StandardErrorOnAFile {
  StandardErrorOnAFile() {
    path = dir.path + "/stderr";
    saved = dup(2);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(dup2(fd, 2), 2);
    close(fd);
  }
  ~StandardErrorOnAFile() {
    dup2(saved, 2);
    close(saved);
  }
  TempDir dir;
  std::string path;
  int saved;
};

// The status line remembers whether it stands: erased once however often
// it is cleared, and shown again by a later update.
TEST(ProgressTest, ErasesOnceAndShowsAgain) {
  StandardErrorOnAFile output;
  Progress progress;  // standard error is no terminal
  update_progress(&progress, 0, "app");
  clear_progress(&progress);
  EXPECT_EQ(read_file(output.path), "");

  progress.enabled = true;
  update_progress(&progress, 0, "app");
  EXPECT_GT(progress.last_update_ns, INT64_MIN / 2);
  // An update right after another waits for the interval to pass.
  update_progress(&progress, 1, "right-after");
  // A line shown later than now holds back the next one.
  progress.last_update_ns = INT64_MAX / 2;
  update_progress(&progress, 1, "lib");
  clear_progress(&progress);
  clear_progress(&progress);
  progress.last_update_ns = INT64_MIN / 2;
  update_progress(&progress, 2, "zlib");
  clear_progress(&progress);
  EXPECT_EQ(read_file(output.path),
            "\rpkgdot: 0 packages read, reading app\x1b[K\r\x1b[K"
            "\rpkgdot: 2 packages read, reading zlib\x1b[K\r\x1b[K");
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
  // util-linux's script runs its command with $SHELL, which may be a csh.
  ScopedEnvironment environment;
  environment.set("SHELL", "/bin/sh");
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

  // Cut to the terminal's width, less one column; 80 columns where the
  // terminal gives none, or one.
  pkg.set_database("package " + std::string(100, 'a') + "\n");
  const std::string line = "pkgdot: 0 packages read, reading " + std::string(100, 'a');
  const struct {
    int columns;
    size_t shown;
  } widths[] = {{0, 79}, {1, 79}, {2, 1}, {30, 29}};
  for (const auto& width : widths) {
    run_shell(on_a_terminal("stty cols " + std::to_string(width.columns) +
                                " 2>/dev/null; \"$PKGDOT\" >/dev/null",
                            typescript) +
              " </dev/null >/dev/null 2>&1");
    EXPECT_NE(read_file(typescript).find("\r" + line.substr(0, width.shown) + "\x1b[K"),
              std::string::npos)
        << width.columns << " columns: " << read_file(typescript);
  }

  // A fatal stop erases it before the diagnostic.
  pkg.set_database("package app\nexit 1\nstderr pkg: broken\\n\n");
  run_shell(on_a_terminal("\"$PKGDOT\" >/dev/null", typescript) + " </dev/null >/dev/null 2>&1");
  terminal = read_file(typescript);
  size_t erased = terminal.find("\r\x1b[KCould not get dependencies for package app:");
  EXPECT_NE(erased, std::string::npos) << terminal;

  // The count climbs as the run goes: a pkg that takes longer than the
  // interval between two updates for each record gets a line for each,
  // in the order of the queries, each with the packages read before it.
  pkg.set_database(
      "package app\ndep lib\ndelay 150\npackage lib\ndep zlib\ndelay 150\n"
      "package zlib\ndelay 150\n");
  run_shell(on_a_terminal("\"$PKGDOT\" >/dev/null", typescript) + " </dev/null >/dev/null 2>&1");
  terminal = read_file(typescript);
  size_t at = 0;
  for (const char* shown : {"\rpkgdot: 0 packages read, reading app\x1b[K",
                            "\rpkgdot: 1 package read, reading lib\x1b[K",
                            "\rpkgdot: 2 packages read, reading zlib\x1b[K"}) {
    at = terminal.find(shown, at);
    ASSERT_NE(at, std::string::npos) << shown + 1 << " is missing: " << terminal;
  }

  // Not a terminal: not a trace of it.
  pkg.set_database("package app\ndep lib\npackage lib\n");
  ProgramRun piped = run_pkgdot({});
  EXPECT_EQ(piped.standard_error, "");
  EXPECT_EQ(piped.standard_output, expected);
}

}  // namespace
