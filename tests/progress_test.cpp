// SPDX-License-Identifier: BSD-2-Clause
#include "progress.h"

#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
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

const int64_t kSecond = 1000 * 1000 * 1000;
const int64_t kInterval = kSecond / 10;  // the least time between two lines

// The counts of the status lines in what was written, in order.
std::vector<size_t> counts_shown(const std::string& written) {
  std::vector<size_t> counts;
  const std::string start = "\rpkgdot: ";
  for (size_t at = written.find(start); at != std::string::npos; at = written.find(start, at + 1))
    counts.push_back(std::stoul(written.substr(at + start.size())));
  return counts;
}

// The status line remembers whether it stands: erased once however often
// it is cleared, and shown again by a later update.
TEST(ProgressTest, ErasesOnceAndShowsAgain) {
  StandardErrorOnAFile output;
  Progress progress;  // standard error is no terminal
  update_progress(&progress, 5 * kSecond, 0, "app");
  clear_progress(&progress);
  EXPECT_EQ(read_file(output.path), "");

  progress.enabled = true;
  update_progress(&progress, 5 * kSecond, 0, "app");
  clear_progress(&progress);
  clear_progress(&progress);
  update_progress(&progress, 6 * kSecond, 2, "zlib");
  clear_progress(&progress);
  EXPECT_EQ(read_file(output.path),
            "\rpkgdot: 0 packages read, reading app\x1b[K\r\x1b[K"
            "\rpkgdot: 2 packages read, reading zlib\x1b[K\r\x1b[K");
}

// An update is shown a full interval or more after the last line shown,
// and held back sooner than that; one held back does not count as shown.
TEST(ProgressTest, ShowsAnUpdateAFullIntervalAfterTheLastOne) {
  const struct {
    const char* what;
    std::vector<int64_t> times;
    std::vector<size_t> shown;  // the updates shown, by their index
  } cases[] = {
      {"within a second",
       {5 * kSecond, 5 * kSecond + kInterval - 1, 5 * kSecond + kInterval},
       {0, 2}},
      {"across a second's boundary",
       {5 * kSecond + kSecond - kInterval / 2, 6 * kSecond + kInterval / 2 - 1,
        6 * kSecond + kInterval / 2},
       {0, 2}},
      {"the first at once, whatever the clock says", {0, kInterval - 1, kInterval}, {0, 2}},
      {"a clock behind the last line", {5 * kSecond, 5 * kSecond - 1}, {0}},
  };
  for (const auto& c : cases) {
    StandardErrorOnAFile output;
    Progress progress;
    progress.enabled = true;
    for (size_t i = 0; i < c.times.size(); ++i) update_progress(&progress, c.times[i], i, "app");
    EXPECT_EQ(counts_shown(read_file(output.path)), c.shown) << c.what;
  }
}

// Over a long run the line keeps up: records every 50 ms for three seconds
// from late in a second get a line every other record, to the end.
TEST(ProgressTest, KeepsClimbingOverALongRun) {
  StandardErrorOnAFile output;
  Progress progress;
  progress.enabled = true;
  std::vector<size_t> expected;
  for (size_t read = 0; read < 60; ++read) {
    int64_t now = 7 * kSecond + 987654321 + static_cast<int64_t>(read) * kInterval / 2;
    update_progress(&progress, now, read, "app");
    if (read % 2 == 0) expected.push_back(read);
  }
  EXPECT_EQ(counts_shown(read_file(output.path)), expected);
}

// Sleeps for at least `nanoseconds`.
void sleep_for(int64_t nanoseconds) {
  struct timespec pause = {static_cast<time_t>(nanoseconds / kSecond),
                           static_cast<long>(nanoseconds % kSecond)};
  while (nanosleep(&pause, &pause) != 0) ASSERT_EQ(errno, EINTR);
}

// The clock that the run hands to update_progress goes on in nanoseconds
// across a second's boundary: between a reading late in one second and one
// early in the next, it moves on by the time that passed between them, as
// the same clock read beside each reading bounds it.
TEST(ProgressTest, ClockCountsNanosecondsAcrossASecond) {
  auto nanoseconds = [](const struct timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * kSecond + time.tv_nsec;
  };
  struct timespec before_first, after_first, before_second, after_second;
  ASSERT_EQ(clock_gettime(CLOCK_MONOTONIC, &before_first), 0);
  if (before_first.tv_nsec < kSecond - kInterval / 2)
    sleep_for(kSecond - kInterval / 2 - before_first.tv_nsec);

  ASSERT_EQ(clock_gettime(CLOCK_MONOTONIC, &before_first), 0);
  int64_t first = monotonic_ns();
  ASSERT_EQ(clock_gettime(CLOCK_MONOTONIC, &after_first), 0);
  // Past the end of the second that the first reading ended in.
  sleep_for(kSecond - after_first.tv_nsec + kInterval / 2);
  ASSERT_EQ(clock_gettime(CLOCK_MONOTONIC, &before_second), 0);
  int64_t second = monotonic_ns();
  ASSERT_EQ(clock_gettime(CLOCK_MONOTONIC, &after_second), 0);

  ASSERT_GT(before_second.tv_sec, after_first.tv_sec);
  EXPECT_GE(second - first, nanoseconds(before_second) - nanoseconds(after_first));
  EXPECT_LE(second - first, nanoseconds(after_second) - nanoseconds(before_first));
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
  // Standard input is no terminal here: standard error alone decides.
  ProgramRun run = run_shell(on_a_terminal("\"$PKGDOT\" </dev/null >" + graph, typescript) +
                             " </dev/null >/dev/null 2>&1; echo $?");
  ASSERT_EQ(run.standard_output, "0\n") << "pkgdot failed under a pseudo-terminal";
  const std::string expected = "digraph {\n\t\"app\";\n\t\"lib\" -> \"app\";\n}\n";
  EXPECT_EQ(read_file(graph), expected);
  std::string terminal = read_file(typescript);
  EXPECT_NE(terminal.find("\rpkgdot: 0 packages read, reading app\x1b[K"), std::string::npos)
      << terminal;
  // Erased before the graph: the last thing on the terminal is the erase.
  EXPECT_NE(terminal.find("\r\x1b[K"), std::string::npos) << terminal;

  // Cut to the width of the terminal that standard error is on, less one
  // column; 80 columns where the terminal gives none, or one.
  pkg.set_database("package " + std::string(100, 'a') + "\n");
  const std::string line = "pkgdot: 0 packages read, reading " + std::string(100, 'a');
  const struct {
    int columns;
    size_t shown;
  } widths[] = {{0, 79}, {1, 79}, {2, 1}, {30, 29}};
  for (const auto& width : widths) {
    run_shell(on_a_terminal("stty cols " + std::to_string(width.columns) +
                                " 2>/dev/null; \"$PKGDOT\" </dev/null >/dev/null",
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

  // Not a terminal: not a trace of it, whether standard input and output
  // are on one or not.
  pkg.set_database("package app\ndep lib\npackage lib\n");
  ProgramRun piped = run_pkgdot({});
  EXPECT_EQ(piped.standard_error, "");
  EXPECT_EQ(piped.standard_output, expected);
  const std::string errors = dir.path + "/errors";
  run_shell(on_a_terminal("\"$PKGDOT\" 2>" + errors, typescript) + " </dev/null >/dev/null 2>&1");
  EXPECT_EQ(read_file(errors), "");
  terminal = read_file(typescript);
  EXPECT_NE(terminal.find("digraph {"), std::string::npos) << terminal;
  EXPECT_EQ(terminal.find("\rpkgdot: "), std::string::npos) << terminal;
}

}  // namespace
