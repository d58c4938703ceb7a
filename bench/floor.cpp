// SPDX-License-Identifier: BSD-2-Clause
// The floor of a whole run: spawns exactly the pkg commands that a pkgdot
// run spawns, one at a time, drains their pipes and waits for them, and
// does nothing else. The commands come from a stand-in log (one invocation
// a line, arguments escaped as the stand-in writes them).
//
// Usage: pkgdot_floor LOG

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::vector<std::string> split_arguments(const std::string& line) {
  std::vector<std::string> arguments = {"pkg"};
  std::string current;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == ' ') {
      arguments.push_back(current);
      current.clear();
    } else if (c == '\\' && i + 1 < line.size() && line[i + 1] == 'x' && i + 3 < line.size()) {
      current.push_back(static_cast<char>(strtol(line.substr(i + 2, 2).c_str(), nullptr, 16)));
      i += 3;
    } else if (c == '\\' && i + 1 < line.size()) {
      current.push_back(line[++i]);
    } else {
      current.push_back(c);
    }
  }
  arguments.push_back(current);
  return arguments;
}

void run(const std::vector<std::string>& arguments, bool null_input) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (null_input) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid;
  if (posix_spawnp(&pid, "pkg", &actions, &attributes, argv.data(), environ) != 0) abort();
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  static char buffer[65536];
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_count = 2;
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) continue;
    for (struct pollfd& fd : fds) {
      if (fd.fd < 0 || fd.revents == 0) continue;
      ssize_t n = read(fd.fd, buffer, sizeof buffer);
      if (n <= 0) {
        fd.fd = -1;
        --open_count;
      }
    }
  }
  close(out[0]);
  close(err[0]);
  int status;
  while (waitpid(pid, &status, 0) < 0) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: pkgdot_floor LOG\n");
    return 64;
  }
  signal(SIGPIPE, SIG_IGN);
  std::ifstream log(argv[1]);
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  for (const std::string& line : lines) run(split_arguments(line), line == "info");
  // Its own processor time, without its children's, for the comparison
  // with pkgdot's.
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  double user = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6;
  double system = usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  fprintf(stderr, "user %.6f system %.6f cpu %.6f\n", user, system, user + system);
  return 0;
}
