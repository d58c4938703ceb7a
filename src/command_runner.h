// SPDX-License-Identifier: BSD-2-Clause
// Runs one child process to its end and captures what it writes.
#ifndef PKGDOT_COMMAND_RUNNER_H_
#define PKGDOT_COMMAND_RUNNER_H_

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "system_error.h"

enum class ChildInput { NullDevice, Inherited };

struct CommandResult {
  enum Outcome { Completed, StartFailed, ReadFailed, WaitFailed };
  Outcome outcome = Completed;
  SystemError error;  // why, when the outcome is not Completed
  // Completed, and the child ended normally with exit code 0.
  bool succeeded = false;
  int wait_status = 0;          // as waitpid gives it, when Completed
  std::string standard_output;  // raw bytes, in full, unless handed to a sink
  std::string standard_error;   // raw bytes, in full
};

// Takes the child's standard output piece by piece, as the pipe delivers
// it, in place of capturing it.
typedef std::function<void(const char* bytes, size_t size)> OutputSink;

// Starts `arguments[0]`, found through the PATH search, with `arguments` as
// its argument vector and this process's environment; its standard input is
// the null device or this process's own, its standard output and standard
// error are pipes read to the end, and it starts with the default action
// for SIGPIPE. Waits for the child before returning: no child, descriptor or
// buffer outlives the call, whatever the outcome. An argument that holds a
// NUL byte is refused before anything starts. With `output_sink`, standard
// output goes there as it arrives and is not kept; standard error is always
// captured.
CommandResult run_command(const std::vector<std::string>& arguments, ChildInput input,
                          const OutputSink& output_sink = nullptr);

#endif  // PKGDOT_COMMAND_RUNNER_H_
