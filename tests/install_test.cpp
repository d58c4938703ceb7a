// SPDX-License-Identifier: BSD-2-Clause
// `cmake --install` puts the program, its manual page and the shell
// completions where the prefix and DESTDIR say, and nothing anywhere else,
// whatever build tools the test runs under; and the installed program runs.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "command_runner.h"
#include "gtest/gtest.h"
#include "test_support.h"

namespace {

typedef std::vector<std::string> Paths;

// Every path below `root` that is not a folder, relative to it, sorted; a
// link is listed as it is, not followed.
void list_files(const std::string& root, const std::string& relative, Paths* files) {
  DIR* dir = opendir((root + relative).c_str());
  ASSERT_NE(dir, nullptr) << root + relative;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = relative + "/" + name;
    struct stat st;
    ASSERT_EQ(lstat((root + path).c_str(), &st), 0) << root + path;
    if (S_ISDIR(st.st_mode))
      list_files(root, path, files);
    else
      files->push_back(path.substr(1));
  }
  closedir(dir);
}

Paths files_under(const std::string& root) {
  Paths files;
  list_files(root, "", &files);
  std::sort(files.begin(), files.end());
  return files;
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folders the build installs into, as configured: relative to the
// prefix, or absolute.
const char* const kInstallFolders[] = {INSTALL_BINDIR, INSTALL_MANDIR "/man1",
                                       INSTALL_BASH_COMPLETION_DIR, INSTALL_ZSH_COMPLETION_DIR,
                                       INSTALL_FISH_COMPLETION_DIR};
const char* const kInstalledNames[] = {"pkgdot", "pkgdot.1", "pkgdot.bash", "_pkgdot",
                                       "pkgdot.fish"};

// What an install gives below the folder it writes into, the DESTDIR or
// the prefix: the relative folders below `prefix` there ("usr/local/", or
// "" in the prefix itself), absolute ones below the DESTDIR.
Paths expected_files(const std::string& prefix) {
  Paths files;
  for (size_t i = 0; i < sizeof kInstallFolders / sizeof kInstallFolders[0]; ++i) {
    std::string folder = kInstallFolders[i];
    files.push_back((folder[0] == '/' ? folder.substr(1) : prefix + folder) + "/" +
                    kInstalledNames[i]);
  }
  std::sort(files.begin(), files.end());
  return files;
}

CommandResult install(const std::string& prefix) {
  return run_command({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix},
                     ChildInput::NullDevice);
}

TEST(InstallTest, HonoursPrefixAndDestdir) {
  // A port's make test runs the suite with DESTDIR=STAGEDIR in the
  // environment and in MAKEFLAGS; none of the caller's build settings may
  // reach these installs.
  ScopedEnvironment environment;
  clear_build_environment(&environment);

  // Into the stage that DESTDIR names: every file there, and nothing else.
  TempDir destdir;
  environment.set("DESTDIR", destdir.path);
  CommandResult staged = install("/usr/local");
  ASSERT_TRUE(staged.succeeded) << staged.standard_error;
  EXPECT_EQ(files_under(destdir.path), expected_files("usr/local/"));
  environment.unset("DESTDIR");

  bool any_absolute = false;
  for (const char* folder : kInstallFolders) any_absolute = any_absolute || folder[0] == '/';
  if (any_absolute)
    GTEST_SKIP() << "an install folder is configured as an absolute path, so an install "
                    "with a prefix alone would write outside the test's folder";

  // With the prefix alone: copies, not links into the build, under it.
  TempDir prefix;
  CommandResult installed = install(prefix.path);
  ASSERT_TRUE(installed.succeeded) << installed.standard_error;
  Paths expected = expected_files("");
  EXPECT_EQ(files_under(prefix.path), expected);
  for (const std::string& path : expected)
    EXPECT_TRUE(is_regular_file(prefix.path + "/" + path)) << path << " is not a copy";

  StandinPkg pkg;
  pkg.set_database("package zstd\ndep liblz4\npackage liblz4\n");
  ProgramRun run = run_shell("exec '" + prefix.path + "/" INSTALL_BINDIR "/pkgdot' zstd");
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_output, "digraph {\n\t\"liblz4\" -> \"zstd\";\n\t\"zstd\";\n}\n");
}

}  // namespace
