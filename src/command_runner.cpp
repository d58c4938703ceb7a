// SPDX-License-Identifier: BSD-2-Clause
#include "command_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Both ends close-on-exec, so no child but the one they are meant for
// inherits them.
int open_pipe(int fds[2]) {
#ifdef PKGDOT_HAVE_PIPE2
  if (pipe2(fds, O_CLOEXEC) == 0) return 0;
  return errno;
#else
  if (pipe(fds) != 0) return errno;
  for (int i = 0; i < 2; ++i) {
    if (fcntl(fds[i], F_SETFD, FD_CLOEXEC) != 0) {
      int error = errno;
      close(fds[0]);
      close(fds[1]);
      return error;
    }
  }
  return 0;
#endif
}

// Reads both pipes at once until both reach end of file, so that a child
// that fills one of them while we wait on the other cannot stall. Standard
// output goes to `output_sink` when there is one. Returns 0 or the error
// number of the failed poll or read.
int drain_pipes(int output_fd, int error_fd, const OutputSink& output_sink, std::string* output,
                std::string* error) {
  struct pollfd fds[2] = {{output_fd, POLLIN, 0}, {error_fd, POLLIN, 0}};
  std::string* sinks[2] = {output, error};
  char buffer[65536];
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
      if (count < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return errno;
      }
      if (count == 0) {
        fds[i].fd = -1;  // poll ignores an entry whose descriptor is -1
        --open_count;
        continue;
      }
      if (i == 0 && output_sink)
        output_sink(buffer, static_cast<size_t>(count));
      else
        sinks[i]->append(buffer, static_cast<size_t>(count));
    }
  }
  return 0;
}

int wait_for(pid_t pid, int* status) {
  while (waitpid(pid, status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

CommandResult failure(CommandResult::Outcome outcome, int code) {
  CommandResult result;
  result.outcome = outcome;
  result.error.code = code;
  return result;
}

// Starts the child with its standard output and standard error on the
// write ends given. Returns 0 or the error number.
int spawn_child(const std::vector<std::string>& arguments, ChildInput input, int output_fd,
                int error_fd, pid_t* pid) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  int rc = posix_spawn_file_actions_init(&actions);
  if (rc != 0) return rc;
  posix_spawnattr_t attributes;
  rc = posix_spawnattr_init(&attributes);
  if (rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return rc;
  }

  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  if (input == ChildInput::NullDevice)
    rc = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, error_fd, 2);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attributes, &default_signals);
  if (rc == 0) rc = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  if (rc == 0) rc = posix_spawnp(pid, argv[0], &actions, &attributes, argv.data(), environ);

  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

}  // namespace

CommandResult run_command(const std::vector<std::string>& arguments, ChildInput input,
                          const OutputSink& output_sink) {
  for (const std::string& argument : arguments) {
    if (argument.find('\0') != std::string::npos) {
      CommandResult result;
      result.outcome = CommandResult::StartFailed;
      result.error.nul_in_argument = true;
      return result;
    }
  }
  if (arguments.empty()) return failure(CommandResult::StartFailed, EINVAL);

  int output_pipe[2], error_pipe[2];
  int rc = open_pipe(output_pipe);
  if (rc != 0) return failure(CommandResult::StartFailed, rc);
  rc = open_pipe(error_pipe);
  if (rc != 0) {
    close(output_pipe[0]);
    close(output_pipe[1]);
    return failure(CommandResult::StartFailed, rc);
  }

  pid_t pid;
  rc = spawn_child(arguments, input, output_pipe[1], error_pipe[1], &pid);
  // The child has its copies; ours must go so that the reads see end of file.
  close(output_pipe[1]);
  close(error_pipe[1]);
  if (rc != 0) {
    close(output_pipe[0]);
    close(error_pipe[0]);
    return failure(CommandResult::StartFailed, rc);
  }

  CommandResult result;
  int read_error = drain_pipes(output_pipe[0], error_pipe[0], output_sink, &result.standard_output,
                               &result.standard_error);
  close(output_pipe[0]);
  close(error_pipe[0]);

  // Waited for even after a failed read, so that it is not left behind;
  // killed first, since a child that writes no more (one blocked reading
  // its inherited standard input, say) would not end of itself.
  if (read_error != 0) kill(pid, SIGKILL);
  int status = 0;
  int wait_error = wait_for(pid, &status);
  if (read_error != 0) return failure(CommandResult::ReadFailed, read_error);
  if (wait_error != 0) return failure(CommandResult::WaitFailed, wait_error);
  result.wait_status = status;
  result.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}
