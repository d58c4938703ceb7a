// SPDX-License-Identifier: BSD-2-Clause
#include "test_support.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <initializer_list>
#include <sstream>

#include "command_runner.h"
#include "gtest/gtest.h"

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/pkgdot-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy of
  // the pattern.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) abort();
  path = buffer.data();
}

TempDir::~TempDir() {
  run_command({"rm", "-rf", path}, ChildInput::NullDevice);
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // ASSERT_TRUE returns from this function alone; the calling test runs on, though marked as
  // failed.
  ASSERT_TRUE(out.good()) << path;
}

std::string read_file(const std::string& path) {
  // A file that cannot be opened reads as "", so a log that no command has written yet gives no
  // invocations.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

namespace {

// Shared between the handler and normal code, hence the type that a signal handler may write.
volatile sig_atomic_t interruptions = 0;

void count_interruption(int) {
  interruptions = interruptions + 1;
}

}  // namespace

ScopedInterruptions::ScopedInterruptions() {
  // The counter is global to the process: each new scope restarts it, and its value stays readable
  // after the scope ends.
  interruptions = 0;
  struct sigaction action;
  action.sa_handler = count_interruption;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART
  // The handler goes in before the timer starts, because an uncaught SIGALRM would end the
  // process.
  EXPECT_EQ(sigaction(SIGALRM, &action, &saved_action), 0);
  struct itimerval timer;
  timer.it_interval.tv_sec = 0;
  timer.it_interval.tv_usec = 5000;
  // The first signal also comes after 5 ms; a zero it_value would leave the timer off.
  timer.it_value = timer.it_interval;
  EXPECT_EQ(setitimer(ITIMER_REAL, &timer, &saved_timer), 0);
}

ScopedInterruptions::~ScopedInterruptions() {
  // The timer is put back before the handler, so that none of this scope's ticks is raised under
  // the old action.
  setitimer(ITIMER_REAL, &saved_timer, nullptr);
  sigaction(SIGALRM, &saved_action, nullptr);
}

int ScopedInterruptions::count() {
  return interruptions;
}

double processor_seconds() {
  // RUSAGE_SELF leaves out child processes. Seconds and microseconds are summed apart: 1 s and
  // 250000 us give 1.25.
  struct rusage usage;
  EXPECT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long sleeps_so_far() {
  struct rusage usage;
  EXPECT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
  return usage.ru_nvcsw;
}

void spend_processor_seconds(double seconds) {
  double until = processor_seconds() + seconds;
  while (processor_seconds() < until) {
  }
}

void ScopedEnvironment::save(const std::string& name) {
  for (const auto& entry : saved)
    if (entry.first == name) return;  // the first value is the one to put back
  const char* value = getenv(name.c_str());
  // nullopt records a variable that was not set, which the destructor unsets again; one that was
  // set but empty is restored as "".
  saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

void ScopedEnvironment::set(const std::string& name, const std::string& value) {
  save(name);
  setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::unset(const std::string& name) {
  save(name);
  unsetenv(name.c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
  for (auto entry = saved.rbegin(); entry != saved.rend(); ++entry) {
    if (entry->second)
      setenv(entry->first.c_str(), entry->second->c_str(), 1);
    else
      unsetenv(entry->first.c_str());
  }
}

void clear_build_environment(ScopedEnvironment* environment) {
  // make passes its command line's variables (DESTDIR=... from a port's
  // make test) on in MAKEFLAGS as well as in the environment; CMake reads
  // the rest as defaults for a configure, a build or an install.
  for (const char* name :
       {"DESTDIR", "MAKEFLAGS", "MFLAGS", "MAKELEVEL", "GNUMAKEFLAGS", "CMAKE_GENERATOR",
        "CMAKE_GENERATOR_PLATFORM", "CMAKE_GENERATOR_TOOLSET", "CMAKE_GENERATOR_INSTANCE",
        "CMAKE_BUILD_TYPE", "CMAKE_CONFIGURATION_TYPES", "CMAKE_CONFIG_TYPE", "CMAKE_INSTALL_MODE",
        "CMAKE_INSTALL_PREFIX", "CMAKE_BUILD_PARALLEL_LEVEL", "CMAKE_TOOLCHAIN_FILE",
        "CTEST_PARALLEL_LEVEL", "VERBOSE"})
    environment->unset(name);
}

StandinPkg::StandinPkg() {
  database_path = dir.path + "/db";
  log_path = dir.path + "/log";
  write_file(database_path, "");
  const char* path = getenv("PATH");
  environment.set("PATH", std::string(STANDIN_DIR) + ":" + (path ? path : ""));
  environment.set("PKG_STANDIN_DB", database_path);
  environment.set("PKG_STANDIN_LOG", log_path);
}

void StandinPkg::set_database(const std::string& text) {
  write_file(database_path, text);
}

std::vector<std::string> StandinPkg::invocations() const {
  std::vector<std::string> lines;
  std::istringstream log(read_file(log_path));
  std::string line;
  while (std::getline(log, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> StandinPkg::queried_names() const {
  const std::string prefix = "info --raw-format json --raw ";
  std::vector<std::string> names;
  for (const std::string& line : invocations()) {
    // "info --raw-format json --raw git" yields "git"; a listing, logged as "info", is passed
    // over. Names keep the log's escapes.
    if (line.compare(0, prefix.size(), prefix) == 0) names.push_back(line.substr(prefix.size()));
  }
  return names;
}

std::string cycles_database() {
  std::string db = "package self\ndep self\npackage a\ndep b\npackage b\ndep a\n";
  // The modulo closes the ring: ring49 depends on ring(50 % 50), which is ring0.
  for (int i = 0; i < 50; ++i)
    db += "package ring" + std::to_string(i) + "\ndep ring" + std::to_string((i + 1) % 50) + "\n";
  return db;
}

void check_with_graphviz(const std::string& dot) {
  TempDir dir;
  std::string path = dir.path + "/graph.dot";
  write_file(path, dot);
  // nop reads the graph as every Graphviz tool does, without a layout.
  CommandResult read = run_command({"nop", path}, ChildInput::NullDevice);
  if (read.outcome == CommandResult::StartFailed) {
    ADD_FAILURE() << "the tests need Graphviz (its nop and gc) on PATH";
    return;
  }
  // Text on standard error fails the check even when nop exits with 0, so warnings count too.
  EXPECT_TRUE(read.succeeded && read.standard_error.empty())
      << "Graphviz rejects the graph: " << read.standard_error << dot.substr(0, 2000);
  // One node for each statement: no name was split or merged with another.
  CommandResult count = run_command({"gc", "-n", path}, ChildInput::NullDevice);
  size_t statements = 0;
  // Counts the lines that begin with a tab and a quote. The search resumes one character on, so
  // adjacent lines are both found.
  for (size_t at = dot.find("\n\t\""); at != std::string::npos; at = dot.find("\n\t\"", at + 1))
    ++statements;
  EXPECT_EQ(strtoul(count.standard_output.c_str(), nullptr, 10), statements)
      << count.standard_output;
}

namespace {

ProgramRun finish(const CommandResult& result) {
  EXPECT_EQ(result.outcome, CommandResult::Completed);
  ProgramRun run;
  // A program killed by a signal keeps the default exit_status of -1, and its graph is not
  // checked.
  if (WIFEXITED(result.wait_status)) run.exit_status = WEXITSTATUS(result.wait_status);
  run.standard_output = result.standard_output;
  run.standard_error = result.standard_error;
  if (run.exit_status == 0 && run.standard_output.compare(0, 9, "digraph {") == 0)
    check_with_graphviz(run.standard_output);
  return run;
}

}  // namespace

// The program under test: the one built beside the tests, or another build
// of it named by PKGDOT_UNDER_TEST.
std::string pkgdot_binary() {
  const char* other = getenv("PKGDOT_UNDER_TEST");
  return other && *other ? other : PKGDOT_BINARY;
}

ProgramRun run_pkgdot(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {pkgdot_binary()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return finish(run_command(argv, ChildInput::NullDevice));
}

ProgramRun run_shell(const std::string& script) {
  // The variable stays set in this process after the call; the next call overwrites it.
  setenv("PKGDOT", pkgdot_binary().c_str(), 1);
  return finish(run_command({"/bin/sh", "-c", script}, ChildInput::NullDevice));
}

pid_t start_pkgdot(const std::vector<std::string>& arguments, int output_fd, int error_fd,
                   const std::function<void()>& prepare) {
  std::string program = pkgdot_binary();
  // The pointers borrow from `program` and `arguments`, which outlive the execv; the list is built
  // before the fork, so the child need not allocate for it.
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // _exit skips the exit handlers and stdio buffers copied from the parent. Status 126 means the
    // redirection failed, 127 that execv did.
    if (dup2(output_fd, 1) < 0 || dup2(error_fd, 2) < 0) _exit(126);
    // Runs once descriptors 1 and 2 are in place, and before execv, which keeps ignored signals
    // and open descriptors.
    prepare();
    execv(argv[0], argv.data());
    _exit(127);
  }
  EXPECT_GT(pid, 0) << "fork failed";
  return pid;
}

int wait_for_exit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    // A caught signal can cut the wait short; only other errors give up.
    if (errno != EINTR) {
      ADD_FAILURE() << "waitpid failed";
      return -1;
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string find_on_path(const std::string& program) {
  const char* path = getenv("PATH");
  std::string folders = path ? path : "";
  size_t start = 0;
  // For "/bin:/usr/bin" (13 characters) start goes 0, 5, 14, and 14 ends the loop.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start) + "/" + program;
    // An empty entry is skipped; otherwise it would make the candidate "/" + program, in the root
    // folder.
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}
