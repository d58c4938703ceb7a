// SPDX-License-Identifier: BSD-2-Clause
// `cmake --install` puts the program and its manual page where the prefix
// and DESTDIR say, and the installed program runs.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "command_runner.h"
#include "gtest/gtest.h"
#include "test_support.h"

namespace {

bool is_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TEST(InstallTest, HonoursPrefixAndDestdir) {
  TempDir prefix, destdir;
  CommandResult installed = run_command(
      {CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix.path}, ChildInput::NullDevice);
  ASSERT_TRUE(installed.succeeded) << installed.standard_error;
  const std::string program = prefix.path + "/" INSTALL_BINDIR "/pkgdot";
  EXPECT_TRUE(is_file(program));
  EXPECT_TRUE(is_file(prefix.path + "/" INSTALL_MANDIR "/man1/pkgdot.1"));

  StandinPkg pkg;
  pkg.set_database("package zstd\ndep liblz4\npackage liblz4\n");
  ProgramRun run = run_shell("exec '" + program + "' zstd");
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_output, "digraph {\n\t\"liblz4\" -> \"zstd\";\n\t\"zstd\";\n}\n");

  ProgramRun staged =
      run_shell("DESTDIR='" + destdir.path +
                "' exec '" CMAKE_COMMAND "' --install '" BUILD_DIR "' --prefix /usr/local");
  ASSERT_EQ(staged.exit_status, 0) << staged.standard_error;
  EXPECT_TRUE(is_file(destdir.path + "/usr/local/" INSTALL_BINDIR "/pkgdot"));
  EXPECT_TRUE(is_file(destdir.path + "/usr/local/" INSTALL_MANDIR "/man1/pkgdot.1"));
}

}  // namespace
