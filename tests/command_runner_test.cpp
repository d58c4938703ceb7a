// SPDX-License-Identifier: BSD-2-Clause
#include "command_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_support.h"

namespace {

CommandResult shell(const std::string& script, ChildInput input = ChildInput::NullDevice) {
  return run_command({"sh", "-c", script}, input);
}

TEST(RunCommandTest, CapturesBothStreamsAndTheStatus) {
  CommandResult result = shell("printf 'out\\0put'; printf 'err' >&2; exit 3");
  EXPECT_EQ(result.outcome, CommandResult::Completed);
  EXPECT_FALSE(result.succeeded);
  EXPECT_TRUE(WIFEXITED(result.wait_status));
  EXPECT_EQ(WEXITSTATUS(result.wait_status), 3);
  EXPECT_EQ(result.standard_output, std::string("out\0put", 7));
  EXPECT_EQ(result.standard_error, "err");

  EXPECT_TRUE(shell("true").succeeded);
  CommandResult killed = shell("kill -9 $$");
  EXPECT_EQ(killed.outcome, CommandResult::Completed);
  EXPECT_FALSE(killed.succeeded);
  EXPECT_TRUE(WIFSIGNALED(killed.wait_status));
}

TEST(RunCommandTest, DrainsBothPipesAtOnce) {
  // Far more than a pipe holds, on both streams, alternating.
  CommandResult result = shell(
      "i=0; while [ $i -lt 64 ]; do head -c 65536 /dev/zero; head -c 65536 /dev/zero >&2;"
      " i=$((i+1)); done");
  ASSERT_TRUE(result.succeeded);
  EXPECT_EQ(result.standard_output.size(), 64u * 65536);
  EXPECT_EQ(result.standard_error.size(), 64u * 65536);
}

TEST(RunCommandTest, HandsStandardOutputToASinkInOrder) {
  // Numbered lines on standard output, far more than a pipe holds, and
  // noise on standard error between them.
  std::string handed;
  size_t pieces = 0;
  CommandResult result = run_command(
      {"sh", "-c", "i=0; while [ $i -lt 20000 ]; do echo line$i; echo noise >&2; i=$((i+1)); done"},
      ChildInput::NullDevice, [&](const char* bytes, size_t size) {
        handed.append(bytes, size);
        ++pieces;
      });
  ASSERT_TRUE(result.succeeded);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(result.standard_error.size(), 20000u * 6);
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += "line" + std::to_string(i) + "\n";
  EXPECT_EQ(handed, expected);
  EXPECT_GT(pieces, 1u);
}

TEST(RunCommandTest, ConnectsStandardInputAsAsked) {
  int saved = dup(0);
  ASSERT_GE(saved, 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "inherited", 9), 9);
  close(fds[1]);
  ASSERT_EQ(dup2(fds[0], 0), 0);
  close(fds[0]);
  CommandResult null_device = shell("cat", ChildInput::NullDevice);
  CommandResult inherited = shell("cat", ChildInput::Inherited);
  dup2(saved, 0);
  close(saved);
  EXPECT_EQ(null_device.standard_output, "");
  EXPECT_EQ(inherited.standard_output, "inherited");
}

TEST(RunCommandTest, ChildStartsWithDefaultBrokenPipe) {
  // pkgdot ignores SIGPIPE, and an ignored signal stays ignored across exec
  // unless the runner resets it; then `yes` would live on to see EPIPE.
  // Only SIGPIPE is reset: what else the parent ignores (SIGHUP, under
  // nohup) the child still ignores.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  CommandResult result = shell(
      "(yes; echo \"yes ended with $?\" >&2) | head -c 1 >/dev/null; kill -HUP $$; echo kept");
  signal(SIGHUP, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  EXPECT_EQ(result.standard_error, "yes ended with 141\n");
  EXPECT_EQ(result.standard_output, "kept\n");
}

// The descriptors open in this process, up to a bound far above any that
// the tests open (and fixed, since a lowered descriptor limit must not
// hide those above it): a start that fails must leave exactly these.
std::set<int> open_descriptors() {
  std::set<int> open;
  for (int fd = 0; fd < 1024; ++fd)
    if (fcntl(fd, F_GETFD) != -1) open.insert(fd);
  return open;
}

// Runs `arguments`, which must fail to start with the error `code`, and
// leave every descriptor as it found them.
void expect_start_failure(const std::vector<std::string>& arguments, int code) {
  std::set<int> before = open_descriptors();
  CommandResult result = run_command(arguments, ChildInput::NullDevice);
  std::set<int> after = open_descriptors();
  const std::string what = arguments.empty() ? "no arguments" : arguments[0];
  EXPECT_EQ(result.outcome, CommandResult::StartFailed) << what;
  EXPECT_FALSE(result.error.nul_in_argument) << what;
  EXPECT_EQ(result.error.code, code) << what;
  EXPECT_EQ(after, before) << what << " left descriptors behind";
}

TEST(RunCommandTest, StartFailures) {
  expect_start_failure({"pkgdot-no-such-program"}, ENOENT);
  expect_start_failure({"/dev/null"}, EACCES);
  expect_start_failure({}, EINVAL);

  std::set<int> before = open_descriptors();
  CommandResult nul = run_command({"echo", std::string("a\0b", 3)}, ChildInput::NullDevice);
  EXPECT_EQ(nul.outcome, CommandResult::StartFailed);
  EXPECT_TRUE(nul.error.nul_in_argument);
  EXPECT_EQ(open_descriptors(), before);

  // A program that is open for writing cannot be started.
  TempDir dir;
  std::string program = dir.path + "/pkg";
  std::string true_program = find_on_path("true");  // /bin/true, or /usr/bin/true on the BSDs
  ASSERT_NE(true_program, "") << "no true on PATH";
  write_file(program, read_file(true_program));
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  int writer = open(program.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  expect_start_failure({program}, ETXTBSY);
  close(writer);
  EXPECT_TRUE(run_command({program}, ChildInput::NullDevice).succeeded);
}

// In a program that catches signals, the calls that wait for the child
// (poll while its output is read, waitpid after its pipes have closed) fail
// with EINTR; they are made again, and the child's outcome is whole.
TEST(RunCommandTest, CarriesOnWhenInterrupted) {
  ScopedInterruptions interruptions;
  CommandResult output = shell("sleep 0.2; echo out; echo err >&2; exit 3");
  EXPECT_EQ(output.outcome, CommandResult::Completed);
  EXPECT_EQ(output.standard_output, "out\n");
  EXPECT_EQ(output.standard_error, "err\n");
  EXPECT_TRUE(WIFEXITED(output.wait_status) && WEXITSTATUS(output.wait_status) == 3);
  int during_output = ScopedInterruptions::count();
  CommandResult closed = shell("exec >/dev/null 2>&1; sleep 0.2");
  EXPECT_EQ(closed.outcome, CommandResult::Completed);
  EXPECT_TRUE(closed.succeeded);
  EXPECT_GT(during_output, 0);
  EXPECT_GT(ScopedInterruptions::count(), during_output);
}

// With SIGCHLD ignored the kernel reaps the child itself, so the wait
// finds none: the failed wait is reported, and nothing is left open.
TEST(RunCommandTest, ReportsAFailedWait) {
  std::set<int> before = open_descriptors();
  signal(SIGCHLD, SIG_IGN);
  CommandResult result = run_command({"true"}, ChildInput::NullDevice);
  signal(SIGCHLD, SIG_DFL);
  EXPECT_EQ(result.outcome, CommandResult::WaitFailed);
  EXPECT_EQ(result.error.code, ECHILD);
  EXPECT_FALSE(result.succeeded);
  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace

namespace {

// When the first or the second pipe of a start cannot be made, whatever
// was opened is closed, each descriptor once. Run in a child process
// whose descriptor limit leaves room for `room` more descriptors: one, so
// that not even the first pipe can be made, or two, for exactly one pipe.
void expect_pipe_failure_leaves_nothing(int room) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::set<int> before = open_descriptors();
    // The limit lies just above the free descriptor that makes `room`.
    int free_count = 0, fd = 0;
    for (;; ++fd)
      if (before.count(fd) == 0 && ++free_count == room) break;
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(3);
    limit.rlim_cur = static_cast<rlim_t>(fd + 1);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(3);
    CommandResult result = run_command({"true"}, ChildInput::NullDevice);
    if (result.outcome != CommandResult::StartFailed || result.error.code != EMFILE) _exit(1);
    if (open_descriptors() != before) _exit(2);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 3) << "could not set up the descriptor limit";
  EXPECT_NE(WEXITSTATUS(status), 1) << "the start did not fail with EMFILE, room " << room;
  EXPECT_NE(WEXITSTATUS(status), 2) << "a descriptor was left open, room " << room;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(RunCommandTest, PipeFailuresLeaveNoDescriptor) {
  expect_pipe_failure_leaves_nothing(1);
  expect_pipe_failure_leaves_nothing(2);
}

// While the child works, the runner sleeps: in poll while the child holds
// its output open, in waitpid once it has closed it. The child keeps a
// processor busy until it has used 0.4 s of it, so that however loaded the
// machine, a runner that spun meanwhile would use about as much; a
// twentieth of it leaves room for a scheduler that shares unevenly, while
// a runner that sleeps uses a millisecond or so, and no more on a loaded
// machine, where the wait lasts longer. Nor does it wake on a timer: one
// that woke every millisecond would go to sleep about once for each
// millisecond of the child's spin, where one that sleeps until the child
// ends does so a few times.
TEST(RunCommandTest, WaitsWithoutSpinning) {
  const int busy_ms = 400;
  StandinPkg pkg;
  pkg.set_database("package busy\nbusy " + std::to_string(busy_ms) + "\nexit 3\n");
  const std::string record = "pkg info --raw-format json --raw busy";
  for (const std::string& script : {"exec " + record, "exec >/dev/null 2>&1; exec " + record}) {
    double before = processor_seconds();
    long sleeps_before = sleeps_so_far();
    CommandResult result = shell(script);
    double spent = processor_seconds() - before;
    long sleeps = sleeps_so_far() - sleeps_before;
    EXPECT_EQ(result.outcome, CommandResult::Completed) << script;
    EXPECT_TRUE(WIFEXITED(result.wait_status) && WEXITSTATUS(result.wait_status) == 3) << script;
    EXPECT_LT(spent, busy_ms / 1000.0 / 20) << script << ": the wait spun";
    EXPECT_LT(sleeps, busy_ms / 4) << script << ": the wait woke on a timer";
  }
}

}  // namespace
