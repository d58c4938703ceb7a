// SPDX-License-Identifier: BSD-2-Clause
// Fixtures shared by the tests: temporary folders, the stand-in pkg on
// PATH, and runs of the built program.
#ifndef PKGDOT_TEST_SUPPORT_H_
#define PKGDOT_TEST_SUPPORT_H_

#include <signal.h>
#include <sys/time.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A fresh folder, removed with everything in it at the end of the scope.
struct TempDir {
  TempDir();
  ~TempDir();
  std::string path;
};

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);

// Sets and clears environment variables, for this process and the children
// it starts, and puts back what each held at the end of the scope.
struct ScopedEnvironment {
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment();
  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

 private:
  void save(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// The variables through which a caller's build tools (make, CMake, ctest)
// would steer a cmake or make that a test starts: cleared in `environment`,
// so that the test decides alone where and how that child installs.
void clear_build_environment(ScopedEnvironment* environment);

// Interrupts this process for the length of the scope with a SIGALRM every
// few milliseconds, caught by a handler installed without SA_RESTART, so
// that a system call that waits fails with EINTR, as it does in a program
// that catches signals. `count` is how many have arrived.
struct ScopedInterruptions {
  ScopedInterruptions();
  ScopedInterruptions(const ScopedInterruptions&) = delete;
  ScopedInterruptions& operator=(const ScopedInterruptions&) = delete;
  ~ScopedInterruptions();
  static int count();

 private:
  struct sigaction saved_action;
  struct itimerval saved_timer;
};

// The processor time this process has used so far, user and system, in
// seconds: what a wait that spins costs and one that sleeps does not.
double processor_seconds();

// How many times this process has gone to sleep in a wait so far (its
// voluntary context switches): a wait that sleeps until what it waits for
// comes costs a few, one that wakes on a short timeout one each time.
long sleeps_so_far();

// Keeps the processor busy until this process has used `seconds` more of
// it. A wait that lasts as long as this is judged by a measure that load
// cannot shift: however loaded the machine, a process that spins through
// the wait gets about as much processor time as this one, and one that
// sleeps next to none.
void spend_processor_seconds(double seconds);

// Puts the stand-in pkg first on PATH, serving the database text given to
// `set_database`, and logging its invocations; restores the environment at
// the end of the scope.
struct StandinPkg {
  StandinPkg();
  void set_database(const std::string& text);
  // The logged invocations, one line each, without their line feeds.
  std::vector<std::string> invocations() const;
  // The logged record queries, by package name, in order.
  std::vector<std::string> queried_names() const;

  TempDir dir;
  std::string database_path, log_path;
  ScopedEnvironment environment;
};

// Fails the test unless Graphviz's dot reads `dot` without an error.
void check_with_graphviz(const std::string& dot);

// A database with dependency cycles of length 1 (self), 2 (a, b) and 50
// (ring0 ... ring49): 53 packages.
std::string cycles_database();

struct ProgramRun {
  int exit_status = -1;  // -1 when the program did not exit normally
  std::string standard_output;
  std::string standard_error;
};

// Runs the built pkgdot (or the build that PKGDOT_UNDER_TEST names) with
// `arguments`. A graph it writes with exit
// status 0 is checked with check_with_graphviz.
ProgramRun run_pkgdot(const std::vector<std::string>& arguments);

// Runs a shell script, in which $PKGDOT is the built pkgdot.
ProgramRun run_shell(const std::string& script);

// Starts the built pkgdot with `arguments` in a child made with fork, its
// standard output on `output_fd` and its standard error on `error_fd`,
// after running `prepare` in the child: for what a parent may leave to the
// programs it starts (signal dispositions, descriptor flags), which the
// command runner does not pass on. Returns the child's process ID.
pid_t start_pkgdot(const std::vector<std::string>& arguments, int output_fd, int error_fd,
                   const std::function<void()>& prepare);

// Waits for `pid`; the exit status, or -1 when it did not exit normally.
int wait_for_exit(pid_t pid);

// The full path of `program` in the first folder of PATH that holds it, or
// "" where none does.
std::string find_on_path(const std::string& program);

#endif  // PKGDOT_TEST_SUPPORT_H_
