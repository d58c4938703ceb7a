// SPDX-License-Identifier: BSD-2-Clause
// End-to-end runs of the built pkgdot with the stand-in pkg first on PATH.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_support.h"

namespace {

typedef std::vector<std::string> Names;

const char kSmallDatabase[] =
    "package git\nversion 2.43.0\ndep pcre2\ndep expat\n"
    "package glib\nversion 2.78.1\ndep pcre2\n"
    "package expat\nversion 2.5.0\n"
    "package pcre2\nversion 10.42\n";

TEST(PkgdotTest, GraphsEveryInstalledPackage) {
  StandinPkg pkg;
  pkg.set_database(kSmallDatabase);
  ProgramRun run = run_pkgdot({});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_error, "");
  // An arrow runs from a dependency to what needs it, and braces appear once there are two
  // dependents, as for pcre2. A package that nothing depends on, such as glib, stands alone.
  EXPECT_EQ(run.standard_output,
            "digraph {\n\t\"expat\" -> \"git\";\n\t\"git\";\n\t\"glib\";\n"
            "\t\"pcre2\" -> { \"git\" \"glib\" };\n}\n");
  // The listing comes sorted, so git's dependencies are already recorded
  // when glib is reached.
  EXPECT_EQ(pkg.queried_names(), Names({"expat", "git", "pcre2", "glib"}));
}

TEST(PkgdotTest, GraphsTheNamedPackagesAndTheirDependencies) {
  StandinPkg pkg;
  pkg.set_database(kSmallDatabase);
  // The repeated glib must be read once, and vim, which is not in the database, is passed over
  // without an error.
  ProgramRun run = run_pkgdot({"glib", "glib", "vim"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_output, "digraph {\n\t\"glib\";\n\t\"pcre2\" -> \"glib\";\n}\n");
  // The full log is compared, listing included, so a query for vim would show up here.
  EXPECT_EQ(pkg.invocations(), Names({"info", "info --raw-format json --raw glib",
                                      "info --raw-format json --raw pcre2"}));
}

TEST(PkgdotTest, NothingToGraphIsAnEmptyGraph) {
  StandinPkg pkg;
  ProgramRun empty = run_pkgdot({});
  EXPECT_EQ(empty.exit_status, 0);
  EXPECT_EQ(empty.standard_output, "digraph {\n}\n");

  pkg.set_database(kSmallDatabase);
  // Arguments match whole installed names only: a different case, an added version or a mere
  // prefix selects nothing, and no record is queried.
  ProgramRun unknown = run_pkgdot({"Git", "git-2.43.0", "pcre"});
  EXPECT_EQ(unknown.exit_status, 0);
  EXPECT_EQ(unknown.standard_output, "digraph {\n}\n");
  EXPECT_EQ(unknown.standard_error, "");
  EXPECT_TRUE(pkg.queried_names().empty());
}

TEST(PkgdotTest, CyclesGiveTheWholeGraph) {
  StandinPkg pkg;
  // One cycle of two packages and one package that depends on itself; the walk has to end with
  // each record read once.
  pkg.set_database("package a\ndep b\npackage b\ndep a\npackage me\ndep me\n");
  ProgramRun run = run_pkgdot({});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_output,
            "digraph {\n\t\"a\" -> \"b\";\n\t\"b\" -> \"a\";\n\t\"me\" -> \"me\";\n}\n");
  EXPECT_EQ(pkg.queried_names(), Names({"a", "b", "me"}));
}

struct FatalCase {
  const char* what;
  std::string database;
  // Left empty, pkgdot is run without arguments and graphs every package.
  Names arguments;
  std::string diagnostic;
};

TEST(PkgdotTest, FatalStopsLeaveStandardOutputEmpty) {
  // Column 19 in the second case is the last brace of {"deps": {"x": 1},}, the character after the
  // stray comma at column 18.
  const FatalCase cases[] = {
      {"the second of three selected packages fails",
       "package a\npackage b\nexit 1\nstderr pkg: b is damaged\\n\npackage c\n",
       {},
       "Could not get dependencies for package b: \"pkg info for package b failed: "
       "pkg: b is damaged\\n\"\n"},
      {"a dependency fails; the message names the selected package",
       "package app\ndep lib\npackage lib\nstdout {\"deps\": {\"x\": 1},}\n",
       {"app"},
       "Could not get dependencies for package app: \"JSON deserialization error: "
       "Error(\\\"trailing comma\\\", line: 1, column: 19)\"\n"},
      {"a dependency that is not installed",
       "package app\ndep gone\n",
       {},
       "Could not get dependencies for package app: \"pkg info for package gone failed: "
       "pkg: No package(s) matching gone\\n\"\n"},
      {"the listing fails",
       "listing-exit 1\nlisting-stderr pkg: Insufficient privileges to query the package "
       "database\\n\npackage a\n",
       {},
       "pkg info failed: \"pkg: Insufficient privileges to query the package database\\n\"\n"},
  };
  StandinPkg pkg;
  for (const FatalCase& c : cases) {
    pkg.set_database(c.database);
    ProgramRun run = run_pkgdot(c.arguments);
    EXPECT_EQ(run.exit_status, 101) << c.what;
    // In the first case package a was read successfully before b failed, so this also shows that
    // no partial graph gets out.
    EXPECT_EQ(run.standard_output, "") << c.what;
    EXPECT_EQ(run.standard_error, c.diagnostic) << c.what;
  }
}

// The environment reaches pkg unchanged, so pkg's own settings (PKG_DBDIR,
// say) apply; here the stand-in's database is chosen by a variable set for
// pkgdot alone.
TEST(PkgdotTest, EnvironmentReachesPkg) {
  StandinPkg pkg;
  pkg.set_database("package default\n");
  TempDir dir;
  write_file(dir.path + "/other", "package other\ndep lib\npackage lib\n");
  // Only the other database holds a package named other, so the graph tells which one pkg read.
  ProgramRun run = run_shell("PKG_STANDIN_DB='" + dir.path + "/other' exec \"$PKGDOT\"");
  ASSERT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_output, "digraph {\n\t\"lib\" -> \"other\";\n\t\"other\";\n}\n");
}

TEST(PkgdotTest, MissingPkgIsAFatalStop) {
  StandinPkg pkg;
  TempDir empty;
  ProgramRun run = run_shell("PATH='" + empty.path + "' exec \"$PKGDOT\"");
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_EQ(run.standard_output, "");
  // This wording is for a pkg that could not be started; one that ran and failed gives "pkg info
  // failed" instead.
  EXPECT_EQ(run.standard_error,
            "Failed to run pkg info: \"Os { code: 2, kind: NotFound, message: \\\"No such "
            "file or directory\\\" }\"\n");
}

TEST(PkgdotTest, UnwritableOutputIsAFatalStop) {
  StandinPkg pkg;
  // Names of ten kilobytes make a graph several pipe buffers long from a
  // few queries.
  std::string db;
  // The letters repeat after 26 names, so the appended index keeps name 0 and name 26 distinct.
  // The graph exceeds 300,000 bytes, too much to fit in the pipe before head leaves.
  for (int i = 0; i < 30; ++i)
    db += "package " + std::string(10000, 'a' + i % 26) + std::to_string(i) + "\n";
  pkg.set_database(db);

  TempDir dir;
  // The status goes to a file because the pipeline's own status is head's. Death by SIGPIPE would
  // be recorded as 141, not 101.
  run_shell("{ \"$PKGDOT\" 2>'" + dir.path + "/err'; echo $? >'" + dir.path +
            "/status'; } | head -c 1 >/dev/null");
  EXPECT_EQ(read_file(dir.path + "/status"), "101\n");
  EXPECT_EQ(read_file(dir.path + "/err"), "failed printing to stdout: Broken pipe (os error 32)\n");
}

// A standard output open for reading only refuses every write; the refusal
// is reported, not waited out as if the output were full.
TEST(PkgdotTest, OutputOpenForReadingIsAFatalStop) {
  StandinPkg pkg;
  pkg.set_database("package app\n");
  // /dev/null would accept any write if opened for writing, so the failure comes from the open
  // mode alone.
  ProgramRun run = run_shell("exec \"$PKGDOT\" 1</dev/null");
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_EQ(run.standard_error, "failed printing to stdout: Bad file descriptor (os error 9)\n");
}

TEST(PkgdotTest, FullDeviceIsAFatalStop) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here (DragonFly has none)";
  StandinPkg pkg;
  pkg.set_database("package app\n");
  // Every write to /dev/full fails with ENOSPC, so even a one-package graph meets the error.
  ProgramRun full = run_shell("exec \"$PKGDOT\" >/dev/full");
  EXPECT_EQ(full.exit_status, 101);
  EXPECT_EQ(full.standard_error,
            "failed printing to stdout: No space left on device (os error 28)\n");
}

TEST(PkgdotTest, GraphsTheSampleDatabase) {
  StandinPkg pkg;
  pkg.set_database(read_file(SAMPLE_DB));
  ProgramRun run = run_pkgdot({});
  ASSERT_EQ(run.exit_status, 0) << run.standard_error;
  std::set<std::string> listed;
  for (const std::string& line : pkg.invocations()) {
    // The name follows the last space of a query line; the set drops repeats, so a package queried
    // twice makes the sizes compared below differ.
    if (line != "info") listed.insert(line.substr(line.rfind(' ') + 1));
  }
  // Keeps the checks that follow from passing on a nearly empty graph.
  EXPECT_GE(listed.size(), 40u);
  EXPECT_EQ(pkg.queried_names().size(), listed.size());  // each once
  // One statement per package, each on a line of its own.
  size_t statements = std::count(run.standard_output.begin(), run.standard_output.end(), '\n') - 2;
  // The two lines subtracted are the opening "digraph {" and the closing brace: a six-line graph
  // has four statements.
  EXPECT_EQ(statements, listed.size());
  // The newline and tab tie the match to the start of a statement, so a name seen only as a
  // dependent does not count, and the closing quote rules out longer names.
  for (const std::string& name : listed)
    EXPECT_NE(run.standard_output.find("\n\t\"" + name + "\""), std::string::npos) << name;
  EXPECT_NE(run.standard_output.find("\t\"expat\" -> { "), std::string::npos);
}

}  // namespace
