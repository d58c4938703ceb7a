// SPDX-License-Identifier: BSD-2-Clause
#include "dependency_collector.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <optional>
#include <utility>

#include "gtest/gtest.h"
#include "test_support.h"

namespace {

// Checks three layers, each built on the one before: reading dependency names out of a JSON
// record, running pkg for one record, and walking from a package through its dependencies into a
// table. The first layer gets JSON text directly, while the others mostly run against a StandinPkg
// whose replies a test scripts through set_database before it queries. Error messages are compared
// whole, so a change of wording, spacing or final newline fails a test. A DependencyList is
// compared either with Names or with std::nullopt, because an empty list and an absent one are
// different results.
typedef std::vector<std::string> Names;

// Parses and extracts in one step. EXPECT_TRUE is used because GoogleTest's ASSERT macros cannot
// stand in a function that returns a value, so after a parse failure the extraction still runs.
DependencyList names_of(const std::string& json) {
  JsonRecord record;
  JsonError error;
  EXPECT_TRUE(read_json_record(json, &record, &error)) << json;
  return dependency_names(std::move(record));
}

TEST(DependencyNamesTest, SortsByBytesAndKeepsEachOnce) {
  EXPECT_EQ(names_of("{\"deps\": {\"zlib\": {}, \"expat\": {}, \"gettext-runtime\": {}}}"),
            Names({"expat", "gettext-runtime", "zlib"}));
  // Byte order puts "B" (0x42) before "a" (0x61), a prefix before the longer name, and the
  // two-byte character, starting at 0xC3, last. The repeated key "a" gives one name, and the
  // values play no part.
  EXPECT_EQ(names_of("{\"deps\": {\"ab\": 1, \"a\": 2, \"B\": 3, \"\xC3\xA9\": 4, \"a\": 5}}"),
            Names({"B", "a", "ab", "\xC3\xA9"}));
  EXPECT_EQ(names_of("{\"deps\": {}}"), Names());
  // An array holding exactly one record is read as that record; an empty array or one with a
  // second element gives no list.
  EXPECT_EQ(names_of("[{\"deps\": {\"b\": 1, \"a\": 1}}]"), Names({"a", "b"}));
}

// A missing "deps", or one that is not an object, gives std::nullopt rather than the empty list
// that an empty object gives.
TEST(DependencyNamesTest, AbsentWithoutADepsObject) {
  const char* cases[] = {
      "{\"name\": \"zstd\"}",
      "{\"deps\": [\"a\"]}",
      "{\"deps\": \"a\"}",
      "{\"deps\": null}",
      "[]",
      "42",
      "\"deps\"",
      "[{\"deps\": {}}, 1]",
  };
  for (const char* json : cases) EXPECT_EQ(names_of(json), std::nullopt) << json;
}

TEST(RecordCommandTest, GuardsOnlyNamesThatLookLikeOptions) {
  EXPECT_EQ(record_command("git"), Names({"pkg", "info", "--raw-format", "json", "--raw", "git"}));
  EXPECT_EQ(record_command("-rf"),
            Names({"pkg", "info", "--raw-format", "json", "--raw", "--", "-rf"}));
  EXPECT_EQ(record_command("a-b"), Names({"pkg", "info", "--raw-format", "json", "--raw", "a-b"}));
  // The bytes beside '-' begin no option.
  for (const char* name : {",a", ".a"})
    EXPECT_EQ(record_command(name), Names({"pkg", "info", "--raw-format", "json", "--raw", name}));
}

struct QueryCase {
  const char* name;
  std::string database;
  std::string error;
};

TEST(QueryPackageRecordTest, ComposesEachFailure) {
  // A failing exit or a signal is reported with pkg's standard error, even when its output is also
  // bad JSON; only a successful run gets as far as a JSON error. Columns count from 1: {"a": 1}
  // fills columns 1 to 8, so the second record is reported at column 9. Bytes that are not UTF-8
  // appear in a message as U+FFFD.
  const QueryCase cases[] = {
      {"gone", "package zstd\n",
       "pkg info for package gone failed: pkg: No package(s) matching gone\n"},
      // pkg 2.7.0 and later print "[]" as well: the status decides first.
      {"gone", "wrapped yes\npackage zstd\n",
       "pkg info for package gone failed: pkg: No package(s) matching gone\n"},
      {"zstd", "package zstd\nexit 1\nstdout {\\x01 and more\nstderr pkg: damaged\\n\n",
       "pkg info for package zstd failed: pkg: damaged\n"},
      {"zstd", "package zstd\nexit 1\nstderr pkg: sqlite error\\n\n",
       "pkg info for package zstd failed: pkg: sqlite error\n"},
      {"zstd", "package zstd\nexit 3\n", "pkg info for package zstd failed: "},
      {"zstd", "package zstd\nsignal 9\n", "pkg info for package zstd failed: "},
      {"zstd", "package zstd\nexit 1\nstderr bad \\xff byte\n",
       "pkg info for package zstd failed: bad \xEF\xBF\xBD byte"},
      {"zstd", "package zstd\nstdout \n",
       "JSON deserialization error: Error(\"EOF while parsing a value\", line: 1, column: 0)"},
      {"zstd", "package zstd\nstdout {\"a\": 1}{\"b\": 2}\n",
       "JSON deserialization error: Error(\"trailing characters\", line: 1, column: 9)"},
      {"zstd", "package zstd\nstdout {\\n  \"deps\": {\\n    \"a\\x01\": {}}}\n",
       "JSON deserialization error: Error(\"control character (\\\\u0000-\\\\u001F) found "
       "while parsing a string\", line: 3, column: 7)"},
      {"zstd", "package zstd\nstdout \\xff\n",
       "JSON deserialization error: Error(\"expected value\", line: 1, column: 1)"},
      // A sequence cut short by the end of the output is still a character.
      {"zstd", "package zstd\nstdout {}\\xc3\n",
       "JSON deserialization error: Error(\"trailing characters\", line: 1, column: 3)"},
  };
  StandinPkg pkg;
  for (const QueryCase& c : cases) {
    pkg.set_database(c.database);
    DependencyList list;
    std::string error;
    EXPECT_FALSE(query_package_record(c.name, &list, &error)) << c.database;
    EXPECT_EQ(error, c.error) << c.database;
  }
}

TEST(QueryPackageRecordTest, ReadsTheRecordInBothShapes) {
  StandinPkg pkg;
  for (const char* shape : {"", "wrapped yes\n"}) {
    pkg.set_database(std::string(shape) +
                     "package git\ndep zlib\ndep expat\ndep gettext-runtime\nfiles 3\n"
                     "package expat\n");
    // The same list receives both results, so the second query must replace the names left by the
    // first with std::nullopt.
    DependencyList list;
    std::string error;
    ASSERT_TRUE(query_package_record("git", &list, &error)) << error;
    EXPECT_EQ(list, Names({"expat", "gettext-runtime", "zlib"}));
    ASSERT_TRUE(query_package_record("expat", &list, &error)) << error;
    EXPECT_EQ(list, std::nullopt);
  }
  EXPECT_EQ(pkg.invocations()[0], "info --raw-format json --raw git");
}

TEST(QueryPackageRecordTest, SurvivesLargeOutputOnBothStreams) {
  StandinPkg pkg;
  // More output than a pipe holds. Reading one stream to its end before the other could leave pkg
  // blocked on a full pipe and the query waiting forever.
  pkg.set_database("package big\nflood 3000000\ndep a\nfiles 20000\n");
  DependencyList list;
  std::string error;
  ASSERT_TRUE(query_package_record("big", &list, &error)) << error;
  EXPECT_EQ(list, Names({"a"}));
}

TEST(QueryPackageRecordTest, StartFailures) {
  StandinPkg pkg;
  DependencyList list;
  std::string error;
  // The length is passed because a string built from the literal alone would end at the nul, as
  // "nul". Below, 43 is the 35 characters before the name plus its 8.
  EXPECT_FALSE(query_package_record(std::string("nul\0name", 8), &list, &error));
  EXPECT_EQ(error, std::string("Failed to run pkg info for package nul\0name", 43) +
                       ": Error { kind: InvalidInput, message: \"nul byte found in "
                       "provided data\" }");
  TempDir empty;
  // PATH becomes a single empty folder, so no pkg can be found and the start fails with ENOENT,
  // code 2.
  setenv("PATH", empty.path.c_str(), 1);
  EXPECT_FALSE(query_package_record("git", &list, &error));
  EXPECT_EQ(error,
            "Failed to run pkg info for package git: Os { code: 2, kind: "
            "NotFound, message: \"No such file or directory\" }");
}

// With SIGCHLD ignored the kernel reaps pkg itself, and the wait for it
// fails with ECHILD.
TEST(QueryPackageRecordTest, FailedWait) {
  StandinPkg pkg;
  pkg.set_database("package zstd\n");
  DependencyList list;
  std::string error;
  signal(SIGCHLD, SIG_IGN);
  bool queried = query_package_record("zstd", &list, &error);
  // Put back before the checks, so that later tests in this process can wait for their children
  // again.
  signal(SIGCHLD, SIG_DFL);
  EXPECT_FALSE(queried);
  EXPECT_EQ(error,
            "Unable to wait on pkg info for package zstd: Os { code: " + std::to_string(ECHILD) +
                ", kind: Uncategorized, message: \"" + strerror(ECHILD) + "\" }");
}

TEST(CollectDependenciesTest, RecordsInPostOrderAndQueriesOnce) {
  StandinPkg pkg;
  pkg.set_database(
      "package git\ndep zlib\ndep expat\ndep gettext-runtime\n"
      "package gettext-runtime\ndep libiconv\ndep indexinfo\n"
      "package glib\ndep gettext-runtime\ndep pcre2\n"
      "package expat\npackage zlib\npackage libiconv\npackage indexinfo\npackage pcre2\n");
  DependencyTable table;
  std::string error;
  ASSERT_TRUE(collect_dependencies("git", &table, &error)) << error;
  ASSERT_TRUE(collect_dependencies("glib", &table, &error)) << error;
  ASSERT_TRUE(collect_dependencies("git", &table, &error)) << error;
  // A package is queried before its dependencies, which follow in byte order: gettext-runtime
  // leads to indexinfo and libiconv before zlib is reached. The call for glib adds only glib and
  // pcre2, and the second call for git adds nothing.
  EXPECT_EQ(pkg.queried_names(), Names({"git", "expat", "gettext-runtime", "indexinfo", "libiconv",
                                        "zlib", "glib", "pcre2"}));
  EXPECT_EQ(table.size(), 8u);
  EXPECT_EQ(table["git"], Names({"expat", "gettext-runtime", "zlib"}));
  EXPECT_EQ(table["glib"], Names({"gettext-runtime", "pcre2"}));
  EXPECT_EQ(table["zlib"], std::nullopt);
}

TEST(CollectDependenciesTest, DoesNotRequireDependenciesToBeListed) {
  StandinPkg pkg;
  pkg.set_database("package app\ndep -weird\ndep odd name\npackage -weird\npackage odd name\n");
  DependencyTable table;
  std::string error;
  ASSERT_TRUE(collect_dependencies("app", &table, &error)) << error;
  // The leading '-' brings in the "--" guard. The log writes the space inside a name as \x20,
  // which shows that "odd name" arrived as one argument.
  EXPECT_EQ(pkg.invocations(),
            Names({"info --raw-format json --raw app", "info --raw-format json --raw -- -weird",
                   "info --raw-format json --raw odd\\x20name"}));
  EXPECT_EQ(table.size(), 3u);
}

TEST(CollectDependenciesTest, FailureDeepDownKeepsWhatCompleted) {
  StandinPkg pkg;
  pkg.set_database(
      "package top\ndep a-sibling\ndep middle\ndep z-after\n"
      "package a-sibling\ndep leaf\n"
      "package middle\ndep broken\n"
      "package broken\nexit 1\nstderr pkg: broken record\\n\n"
      "package leaf\npackage z-after\n");
  DependencyTable table;
  std::string error;
  EXPECT_FALSE(collect_dependencies("top", &table, &error));
  EXPECT_EQ(error, "pkg info for package broken failed: pkg: broken record\n");
  // The walk stops at the first failure, so z-after is never queried. top and middle were queried
  // but are not in the table, since a package is recorded only after its dependencies are done.
  EXPECT_EQ(pkg.queried_names(), Names({"top", "a-sibling", "leaf", "middle", "broken"}));
  EXPECT_EQ(table.size(), 2u);
  EXPECT_TRUE(table.count("a-sibling"));
  EXPECT_TRUE(table.count("leaf"));
}

TEST(CollectDependenciesTest, CyclesEndWithEveryEdge) {
  StandinPkg pkg;
  pkg.set_database(cycles_database());
  DependencyTable table;
  std::string error;
  for (const char* name : {"self", "a", "ring0"})
    ASSERT_TRUE(collect_dependencies(name, &table, &error)) << error;
  // self, the pair a and b, and the 50 packages ring0 to ring49 make 53. Each is queried once, and
  // the edge that closes a cycle stays in its list, as ring0 does in that of ring49.
  EXPECT_EQ(table.size(), 53u);
  EXPECT_EQ(pkg.queried_names().size(), 53u);
  EXPECT_EQ(table["self"], Names({"self"}));
  EXPECT_EQ(table["a"], Names({"b"}));
  EXPECT_EQ(table["b"], Names({"a"}));
  EXPECT_EQ(table["ring49"], Names({"ring0"}));
}

// A chain n0 -> n1 -> ... -> n99999.
bool chain_query(const PackageName& name, DependencyList* list, std::string*) {
  // The number after the first letter gives the next link: "n41" yields 41 and so the dependency
  // "n42".
  int index = std::stoi(name.substr(1));
  *list = Names();
  // The last link, n99999, keeps a list that is present but empty.
  if (index < 99999) (*list)->push_back("n" + std::to_string(index + 1));
  return true;
}

TEST(CollectDependenciesTest, LongChainsNeedNoCallStack) {
  DependencyTable table;
  std::string error;
  // chain_query takes the place of running pkg. The chain is 100000 packages deep, so a walk that
  // called itself for each dependency could exhaust the stack.
  ASSERT_TRUE(collect_dependencies("n0", &table, &error, chain_query)) << error;
  EXPECT_EQ(table.size(), 100000u);
  EXPECT_EQ(table["n0"], Names({"n1"}));
  EXPECT_EQ(table["n99999"], Names());
}

}  // namespace
