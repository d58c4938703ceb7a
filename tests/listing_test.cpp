// SPDX-License-Identifier: BSD-2-Clause
#include "listing.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include "gtest/gtest.h"
#include "test_support.h"

namespace {

TEST(ParseListingLineTest, TakesTheNameBeforeTheVersion) {
  struct Case {
    std::string line;
    // The name ends at the last hyphen before the first space, so "a-b-c-1 x" gives "a-b-c". An
    // empty name is a result of its own, not the same as nullopt, which stands for a line with no
    // space, a space at its start, no hyphen before the space, or only spaces after it.
    std::optional<std::string> name;
  } cases[] = {
      {"py311-setuptools-63.1.0          Python packages installer", "py311-setuptools"},
      {"zstd-1.5.5 Fast real-time compression algorithm", "zstd"},
      {"perl5-5.36.3_1                 Practical Extraction and Report Language", "perl5"},
      {"gettext-runtime-0.22_1         GNU gettext runtime\r", "gettext-runtime"},
      {"a-b-c-1 x", "a-b-c"},
      {"tab\tname-1.0 comment", "tab\tname"},
      {"-1.0 nameless", ""},
      {"- x", ""},  // the first space at offset 1
      {"nospace", std::nullopt},
      {" zstd-1.5.5 comment", std::nullopt},
      {"zstd-1.5.5   ", std::nullopt},
      {"zstd-1.5.5 ", std::nullopt},
      {"noversion comment", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_listing_line(c.line), c.name) << c.line;
}

TEST(ParseListingTest, CutsAtLineFeedsOnly) {
  // Six pieces give four names: the empty one and "broken" are dropped without an error, the
  // repeated a is kept, and the last line counts although no line feed ends it.
  std::vector<InstalledPackage> listing =
      parse_listing("a-1 x\n\nb-2 y\r\nbroken\nc-3 z\na-1 again");
  std::vector<std::string> names;
  for (const InstalledPackage& package : listing) names.push_back(package.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "a"}));
  EXPECT_TRUE(parse_listing("").empty());
  EXPECT_TRUE(parse_listing("\n\n").empty());
}

TEST(SelectPackagesTest, KeepsListingOrder) {
  std::vector<InstalledPackage> listing = {{"curl"}, {"git"}, {"zstd"}, {"git"}};
  // Commas inside bare braces would split the macro's arguments; the parentheses of this call keep
  // the list together.
  auto names = [](std::vector<std::string> v) { return v; };
  // An empty selection means every package, not none.
  EXPECT_EQ(select_packages(listing, {}), names({"curl", "git", "zstd", "git"}));
  EXPECT_EQ(select_packages(listing, {"zstd", "curl"}), names({"curl", "zstd"}));
  EXPECT_EQ(select_packages(listing, {"git"}), names({"git", "git"}));
  EXPECT_EQ(select_packages(listing, {"Git", "git-2.43.0", "vim"}), names({}));
  EXPECT_EQ(select_packages({}, {"git"}), names({}));
}

TEST(ReadSelectionTest, TakesEveryArgumentAfterTheProgramName) {
  char program[] = "pkgdot", git[] = "git", again[] = "git", curl[] = "curl", dash[] = "--",
       invalid[] = "\xFF";
  char* argv[] = {program, git, again, curl, dash, invalid, nullptr};
  // The count of 6 includes the program name. The second git merges into the set, and "--" is a
  // name like the others, not an end of options.
  EXPECT_EQ(read_selection(6, argv), (SelectionSet{"git", "curl", "--", "\xFF"}));
  EXPECT_TRUE(read_selection(1, argv).empty());
}

TEST(ListInstalledPackagesTest, ParsesTheListingCommand) {
  StandinPkg pkg;
  pkg.set_database(
      "package zstd\nversion 1.5.5\npackage py311-setuptools\nversion 63.1.0\n"
      "package a-very-long-package-name-indeed\nversion 10.2.3\n");
  std::vector<InstalledPackage> listing;
  std::string error;
  ASSERT_TRUE(list_installed_packages(&listing, &error)) << error;
  ASSERT_EQ(listing.size(), 3u);
  // The database above is not in this order; the listing arrives sorted by name.
  EXPECT_EQ(listing[0].name, "a-very-long-package-name-indeed");
  EXPECT_EQ(listing[1].name, "py311-setuptools");
  EXPECT_EQ(listing[2].name, "zstd");
  EXPECT_EQ(pkg.invocations(), std::vector<std::string>{"info"});
}

TEST(ListInstalledPackagesTest, FailureStatusIsAnErrorWarningsAreNot) {
  StandinPkg pkg;
  pkg.set_database("listing-stderr pkg: warning: database is old\\n\npackage zstd\n");
  std::vector<InstalledPackage> listing;
  std::string error;
  ASSERT_TRUE(list_installed_packages(&listing, &error)) << error;
  EXPECT_EQ(listing.size(), 1u);

  pkg.set_database(
      "listing-exit 1\nlisting-stderr pkg: Insufficient privileges to query "
      "the package database\\n\n");
  EXPECT_FALSE(list_installed_packages(&listing, &error));
  EXPECT_EQ(error,
            "pkg info failed: \"pkg: Insufficient privileges to query the "
            "package database\\n\"");
}

// With SIGCHLD ignored the kernel reaps pkg itself, and the wait for it
// fails with ECHILD.
TEST(ListInstalledPackagesTest, FailedWaitIsAnError) {
  StandinPkg pkg;
  pkg.set_database("package zstd\n");
  std::vector<InstalledPackage> listing;
  std::string error;
  signal(SIGCHLD, SIG_IGN);
  bool listed = list_installed_packages(&listing, &error);
  // Restored before the checks, because the disposition belongs to the whole test process and
  // later tests need to wait for their children.
  signal(SIGCHLD, SIG_DFL);
  EXPECT_FALSE(listed);
  EXPECT_EQ(error, "Unable to wait on pkg info: \"Os { code: " + std::to_string(ECHILD) +
                       ", kind: Uncategorized, message: \\\"" + strerror(ECHILD) + "\\\" }\"");
}

TEST(ListInstalledPackagesTest, MissingPkgCannotStart) {
  StandinPkg pkg;
  TempDir empty;
  // The search path of the test process itself is changed, since the function under test runs in
  // it.
  setenv("PATH", empty.path.c_str(), 1);
  std::vector<InstalledPackage> listing;
  std::string error;
  EXPECT_FALSE(list_installed_packages(&listing, &error));
  EXPECT_EQ(error,
            "Failed to run pkg info: \"Os { code: 2, kind: NotFound, message: "
            "\\\"No such file or directory\\\" }\"");
}

}  // namespace
