// SPDX-License-Identifier: BSD-2-Clause
// End-to-end runs of pkgdot against a package manager that misbehaves, a
// database with odd contents, and standard streams that are closed or fail.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_support.h"

namespace {

typedef std::vector<std::string> Names;

size_t count_lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

struct RecordFault {
  const char* what;
  std::string lib;  // the fields of package lib, on which app depends
  std::string diagnostic;
};

TEST(PkgdotFaultsTest, EveryRecordFaultIsAFatalStop) {
  const std::string prefix =
      "Could not get dependencies for package app: \"pkg info for package lib failed: ";
  const RecordFault faults[] = {
      {"death by a signal", "signal 9\n", prefix + "\"\n"},
      {"death by a signal after a message", "stderr pkg: segfault\\n\nsignal 11\n",
       prefix + "pkg: segfault\\n\"\n"},
      {"a failure status with a message", "exit 2\nstderr pkg: lib: damaged\\n\n",
       prefix + "pkg: lib: damaged\\n\"\n"},
      {"a failure status alone", "exit 70\n", prefix + "\"\n"},
      {"invalid UTF-8 on standard error", "exit 1\nstderr caf\\xe9\\xff\\n\n",
       prefix + "caf\xEF\xBF\xBD\xEF\xBF\xBD\\n\"\n"},
      {"nothing at all on standard output", "stdout \n",
       "Could not get dependencies for package app: \"JSON deserialization error: "
       "Error(\\\"EOF while parsing a value\\\", line: 1, column: 0)\"\n"},
      {"invalid UTF-8 on standard output", "stdout {\"deps\": \\xff}\n",
       "Could not get dependencies for package app: \"JSON deserialization error: "
       "Error(\\\"expected value\\\", line: 1, column: 10)\"\n"},
      {"nesting 128 levels deep",
       "stdout {\"x\": " + std::string(127, '[') + std::string(127, ']') + "}\n",
       "Could not get dependencies for package app: \"JSON deserialization error: "
       "Error(\\\"recursion limit exceeded\\\", line: 1, column: 133)\"\n"},
  };
  StandinPkg pkg;
  for (const RecordFault& fault : faults) {
    pkg.set_database("package app\ndep lib\npackage lib\n" + fault.lib);
    ProgramRun run = run_pkgdot({"app"});
    EXPECT_EQ(run.exit_status, 101) << fault.what;
    EXPECT_EQ(run.standard_output, "") << fault.what;
    EXPECT_EQ(run.standard_error, fault.diagnostic) << fault.what;
  }
}

TEST(PkgdotFaultsTest, NestingAtTheLimitIsRead) {
  StandinPkg pkg;
  pkg.set_database("package app\ndep lib\npackage lib\nstdout {\"x\": " + std::string(126, '[') +
                   std::string(126, ']') + "}\n");
  ProgramRun run = run_pkgdot({"app"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_output, "digraph {\n\t\"app\";\n\t\"lib\" -> \"app\";\n}\n");
}

TEST(PkgdotFaultsTest, MegabytesOnBothStreams) {
  StandinPkg pkg;
  pkg.set_database("package app\ndep lib\npackage lib\nflood 4000000\nfiles 30000\n");
  ProgramRun ok = run_pkgdot({"app"});
  EXPECT_EQ(ok.exit_status, 0) << ok.standard_error.substr(0, 200);
  EXPECT_EQ(ok.standard_output, "digraph {\n\t\"app\";\n\t\"lib\" -> \"app\";\n}\n");

  pkg.set_database("package app\ndep lib\npackage lib\nflood 4000000\nexit 1\n");
  ProgramRun failed = run_pkgdot({"app"});
  EXPECT_EQ(failed.exit_status, 101);
  EXPECT_EQ(failed.standard_output, "");
  // All of the child's standard error is in the one diagnostic line.
  EXPECT_GT(failed.standard_error.size(), 4000000u);
  EXPECT_EQ(count_lines(failed.standard_error), 1u);
}

TEST(PkgdotFaultsTest, PkgGoneAfterTheListing) {
  StandinPkg pkg;
  TempDir bin;
  run_shell("cp '" STANDIN_DIR "/pkg' '" + bin.path + "/pkg'");
  pkg.set_database("vanish-after-listing " + bin.path + "/pkg\npackage a\n");
  ProgramRun run = run_shell("PATH='" + bin.path + "' exec \"$PKGDOT\"");
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(run.standard_error,
            "Could not get dependencies for package a: \"Failed to run pkg info for package a: "
            "Os { code: 2, kind: NotFound, message: \\\"No such file or directory\\\" }\"\n");
}

// What a pkgdot started by start_pkgdot, after `prepare`, gave: its exit
// status (as wait_for_exit gives it), standard output and standard error.
struct StartedRun {
  int exit_status;
  std::string standard_output, standard_error;
};

StartedRun run_started_pkgdot(const std::function<void()>& prepare) {
  TempDir dir;
  const std::string output = dir.path + "/out", error = dir.path + "/err";
  int output_fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int error_fd = open(error.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  EXPECT_GE(output_fd, 0);
  EXPECT_GE(error_fd, 0);
  pid_t pid = start_pkgdot({}, output_fd, error_fd, prepare);
  close(output_fd);
  close(error_fd);
  int status = wait_for_exit(pid);
  return StartedRun{status, read_file(output), read_file(error)};
}

struct Redirection {
  const char* shell;
  int exit_status;
  bool graph_on_output;
};

TEST(PkgdotFaultsTest, ClosedStandardDescriptors) {
  StandinPkg pkg;
  pkg.set_database("report-fds yes\npackage a\ndep b\npackage b\n");
  const std::string graph = "digraph {\n\t\"a\";\n\t\"b\" -> \"a\";\n}\n";
  const Redirection cases[] = {
      {"<&-", 0, true},
      {">&-", 0, false},
      {"2>&-", 0, true},
      {"<&- >&- 2>&-", 0, false},
      // Descriptors above 2 that pkgdot is started with, from the first.
      {"3</dev/null 9</dev/null", 0, true},
  };
  for (const Redirection& c : cases) {
    remove(pkg.log_path.c_str());
    ProgramRun run = run_shell(std::string("exec \"$PKGDOT\" ") + c.shell);
    EXPECT_EQ(run.exit_status, c.exit_status) << c.shell;
    EXPECT_EQ(run.standard_output, c.graph_on_output ? graph : "") << c.shell;
    EXPECT_EQ(run.standard_error, "") << c.shell;
    // Each child gets its three standard streams and nothing else.
    EXPECT_EQ(pkg.invocations(),
              Names({"info", "fds 0 1 2", "info --raw-format json --raw a", "fds 0 1 2",
                     "info --raw-format json --raw b", "fds 0 1 2"}))
        << c.shell;
  }
  // A fatal stop with no standard error still ends with status 101.
  pkg.set_database("package a\nexit 1\n");
  ProgramRun failed = run_shell("exec \"$PKGDOT\" 2>&-");
  EXPECT_EQ(failed.exit_status, 101);
  EXPECT_EQ(failed.standard_output, "");

  // The last descriptor that the limit allows, which the parent leaves
  // open, is closed too.
  pkg.set_database("report-fds yes\npackage a\ndep b\npackage b\n");
  remove(pkg.log_path.c_str());
  StartedRun run = run_started_pkgdot([] {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(124);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 2048) _exit(125);
    limit.rlim_cur = 2048;
    int null_device = open("/dev/null", O_RDONLY);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || null_device < 0 || dup2(null_device, 2047) < 0)
      _exit(124);
  });
  if (run.exit_status == 125) GTEST_SKIP() << "the descriptor limit cannot be raised to 2048 here";
  ASSERT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_output, graph);
  EXPECT_EQ(pkg.invocations(), Names({"info", "fds 0 1 2", "info --raw-format json --raw a",
                                      "fds 0 1 2", "info --raw-format json --raw b", "fds 0 1 2"}));
}

// A descriptor limit that leaves room for no pipe to the child, or for
// one of the two: the start fails, and the stop says why.
TEST(PkgdotFaultsTest, TooFewDescriptorsForTheChild) {
  StandinPkg pkg;
  pkg.set_database("package app\n");
  // Above 0, 1 and 2, a fourth descriptor, which the loader needs to open
  // the libraries with and which is then too few for a pipe; and a fifth,
  // enough for the first pipe and not the second.
  for (rlim_t limit : {4, 5}) {
    StartedRun run = run_started_pkgdot([limit] {
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      struct rlimit lowered;
      if (getrlimit(RLIMIT_NOFILE, &lowered) != 0) _exit(124);
      lowered.rlim_cur = limit;
      if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) _exit(124);
    });
    EXPECT_EQ(run.exit_status, 101) << limit;
    EXPECT_EQ(run.standard_output, "") << limit;
    EXPECT_EQ(run.standard_error,
              "Failed to run pkg info: \"Os { code: 24, kind: TooManyOpenFiles, message: "
              "\\\"Too many open files\\\" }\"\n")
        << limit;
  }
}

TEST(PkgdotFaultsTest, OddButLegalNames) {
  StandinPkg pkg;
  // Names with spaces or quotes before their version cannot come through
  // the listing (its first space ends the name), only as dependencies.
  pkg.set_database(
      "package app\ndep two words\ndep say \"hi\"\ndep back\\\\slash\ndep end\\\\\n"
      "dep tab\\there\ndep caf\xC3\xA9\ndep -dash\ndep new\\nline\n"
      "package two words\npackage say \"hi\"\npackage back\\\\slash\npackage end\\\\\n"
      "package tab\\there\npackage caf\xC3\xA9\npackage -dash\npackage new\\nline\n");
  ProgramRun run = run_pkgdot({"app", "-dash"});
  ASSERT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_output,
            "digraph {\n"
            "\t\"-dash\" -> \"app\";\n"
            "\t\"app\";\n"
            "\t\"back\\\\slash\" -> \"app\";\n"
            "\t\"caf\xC3\xA9\" -> \"app\";\n"
            "\t\"end\\\\\" -> \"app\";\n"
            "\t\"new\nline\" -> \"app\";\n"
            "\t\"say \\\"hi\\\"\" -> \"app\";\n"
            "\t\"tab\there\" -> \"app\";\n"
            "\t\"two words\" -> \"app\";\n"
            "}\n");
  Names queried = pkg.queried_names();
  EXPECT_EQ(queried.size(), 9u);
  EXPECT_NE(std::find(queried.begin(), queried.end(), "-- -dash"), queried.end());
}

TEST(PkgdotFaultsTest, InvalidUtf8BecomesTheReplacementCharacter) {
  StandinPkg pkg;
  // In the listing: both lines decode to the same name, which is queried
  // once, as the decoded text.
  pkg.set_database(
      "package bad\\xffname\npackage bad\xEF\xBF\xBDname\n"
      "package app\nstdout {\"deps\": {\"lib\\xfe\": {}}}\n"
      "package lib\xEF\xBF\xBD\n");
  ProgramRun run = run_pkgdot({});
  ASSERT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_output,
            "digraph {\n\t\"app\";\n\t\"bad\xEF\xBF\xBDname\";\n"
            "\t\"lib\xEF\xBF\xBD\" -> \"app\";\n}\n");
  EXPECT_EQ(pkg.queried_names(), Names({"app", "lib\xEF\xBF\xBD", "bad\xEF\xBF\xBDname"}));
}

TEST(PkgdotFaultsTest, CyclesOfEveryLength) {
  StandinPkg pkg;
  pkg.set_database(cycles_database());
  ProgramRun run = run_pkgdot({});
  ASSERT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(count_lines(run.standard_output), 2u + 53u);
  EXPECT_NE(run.standard_output.find("\t\"self\" -> \"self\";\n"), std::string::npos);
  EXPECT_NE(run.standard_output.find("\t\"ring0\" -> \"ring49\";\n"), std::string::npos);
  EXPECT_NE(run.standard_output.find("\t\"ring49\" -> \"ring48\";\n"), std::string::npos);
  EXPECT_EQ(pkg.queried_names().size(), 53u);
}

// The walk keeps its own stack: a chain of 5,000 packages needs no more than
// a 256 KiB call stack, where one frame per package would need megabytes.
TEST(PkgdotFaultsTest, LongChainOnASmallStack) {
  StandinPkg pkg;
  pkg.set_database("chain c 5000\n");
  ProgramRun run = run_shell("ulimit -s 256 && exec \"$PKGDOT\" c0");
  ASSERT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(count_lines(run.standard_output), 5002u);
  EXPECT_EQ(run.standard_output.compare(0, 31, "digraph {\n\t\"c0\";\n\t\"c1\" -> \"c0\";"), 0);
  EXPECT_NE(run.standard_output.find("\t\"c4999\" -> \"c4998\";\n"), std::string::npos);
}

TEST(PkgdotFaultsTest, ThousandsOfDependencies) {
  StandinPkg pkg;
  pkg.set_database("fanout hub 2000\n");
  ProgramRun run = run_pkgdot({"hub"});
  ASSERT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(count_lines(run.standard_output), 2003u);
  EXPECT_NE(run.standard_output.find("\n\t\"hub\";\n"), std::string::npos);
  EXPECT_NE(run.standard_output.find("\n\t\"hub-dep1999\" -> \"hub\";\n"), std::string::npos);
  EXPECT_EQ(pkg.queried_names().size(), 2001u);
}

// A parent may leave SIGCHLD ignored, a disposition that survives exec; the
// children must still be waited for.
TEST(PkgdotFaultsTest, SigchldIgnoredByTheParent) {
  StandinPkg pkg;
  pkg.set_database(read_file(SAMPLE_DB));
  const std::string expected = run_pkgdot({}).standard_output;
  ASSERT_EQ(expected.compare(0, 10, "digraph {\n"), 0);

  StartedRun run = run_started_pkgdot([] { signal(SIGCHLD, SIG_IGN); });
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(run.standard_output, expected);
}

// A standard output that can also be read (a terminal, opened for reading
// and writing, or a socket) is only ever written: what waits to be read
// there, keystrokes typed ahead say, stays for its reader and never joins
// a record, even while a child holds only its standard error open.
TEST(PkgdotFaultsTest, ReadableOutputIsNeverRead) {
  StandinPkg pkg;
  pkg.set_database("package app\nlinger 200\n");
  TempDir dir;
  std::string error = dir.path + "/err";
  int error_fd = open(error.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(error_fd, 0);
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  ASSERT_EQ(fcntl(sockets[0], F_SETFD, FD_CLOEXEC), 0);
  ASSERT_EQ(fcntl(sockets[1], F_SETFD, FD_CLOEXEC), 0);
  const std::string typed = "typed ahead\n";
  ASSERT_EQ(write(sockets[0], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  pid_t pid = start_pkgdot({}, sockets[1], error_fd, [] {});
  close(error_fd);
  EXPECT_EQ(wait_for_exit(pid), 0) << read_file(error);
  EXPECT_EQ(read_file(error), "");
  // Both ends hold what was written to them, each whole.
  for (int end : {0, 1}) {
    std::string received;
    char buffer[4096];
    ssize_t count;
    while ((count = recv(sockets[end], buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
      received.append(buffer, static_cast<size_t>(count));
    EXPECT_EQ(received, end == 0 ? "digraph {\n\t\"app\";\n}\n" : typed);
    close(sockets[end]);
  }
}

// A standard output in non-blocking mode (event-loop parents hand out such
// pipes) whose reader starts late: the graph, several pipe buffers long,
// arrives whole, each byte once.
TEST(PkgdotFaultsTest, NonBlockingOutputWithALateReader) {
  StandinPkg pkg;
  // Long names make a graph of several pipe buffers from a few thousand
  // packages.
  pkg.set_database("fanout " + std::string(100, 'h') + " 3000\n");
  const std::string expected = run_pkgdot({}).standard_output;
  ASSERT_GT(expected.size(), 4u * 65536);

  TempDir dir;
  std::string error = dir.path + "/err";
  int error_fd = open(error.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(error_fd, 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  ASSERT_EQ(fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC), 0);
  ASSERT_EQ(fcntl(pipe_fds[1], F_SETFD, FD_CLOEXEC), 0);
  pid_t pid = start_pkgdot({}, pipe_fds[1], error_fd, [] {
    int flags = fcntl(1, F_GETFL);
    if (flags < 0 || fcntl(1, F_SETFL, flags | O_NONBLOCK) < 0) _exit(125);
  });
  close(pipe_fds[1]);
  close(error_fd);
  // Late: the first read comes only once pkgdot has filled the pipe and
  // found it full.
  usleep(500 * 1000);
  std::string received;
  char buffer[4096];  // smaller than a pipe buffer, so the writer waits again
  for (;;) {
    ssize_t count = read(pipe_fds[0], buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    ASSERT_GE(count, 0);
    if (count == 0) break;
    received.append(buffer, static_cast<size_t>(count));
    if (received.size() % (64 * 4096) == 0) usleep(20 * 1000);
  }
  close(pipe_fds[0]);
  EXPECT_EQ(wait_for_exit(pid), 0) << read_file(error);
  EXPECT_EQ(read_file(error), "");
  EXPECT_TRUE(received == expected) << received.size() << " bytes, not " << expected.size();
}

}  // namespace
