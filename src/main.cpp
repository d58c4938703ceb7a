// SPDX-License-Identifier: BSD-2-Clause
// pkgdot: writes the dependency graph of the installed packages as
// Graphviz DOT text, with an arrow from each package to every package that
// depends on it.

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>
#ifndef PKGDOT_HAVE_CLOSEFROM
#include <sys/resource.h>
#endif

#include <string>
#include <vector>

#include "dependency_collector.h"
#include "dependency_table.h"
#include "graph_writer.h"
#include "listing.h"
#include "progress.h"
#include "quote.h"
#include "write_all.h"

namespace {

// Writes `message` as one line of standard error and ends the process with
// status 101. Standard output is untouched: nothing has been written there
// before the graph is complete.
[[noreturn]] void fatal_error(const std::string& message) {
  std::string line = message + "\n";
  write_all(2, line.data(), line.size());  // on failure, nowhere left to report to
  exit(101);
}

// A closed standard descriptor would be taken by the next pipe or file we
// open, and a child would then write into it; hold each on the null device.
void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened;
    do {
      opened = open("/dev/null", O_RDWR);
    } while (opened < 0 && errno == EINTR);
    if (opened != fd) abort();
  }
}

// pkgdot uses no descriptor above 2 that it did not open itself, and its
// children must not inherit one that its own caller left open.
void close_inherited_descriptors() {
#ifdef PKGDOT_HAVE_CLOSEFROM
  closefrom(3);
#else
  struct rlimit limit;
  int highest = 1024;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    highest = static_cast<int>(limit.rlim_cur < 65536 ? limit.rlim_cur : 65536);
  for (int fd = 3; fd < highest; ++fd) close(fd);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away must give a diagnostic, not a silent death. A
  // SIGCHLD that the parent left ignored (which survives exec) would have
  // the kernel reap the children before they could be waited for.
  if (signal(SIGPIPE, SIG_IGN) == SIG_ERR || signal(SIGCHLD, SIG_DFL) == SIG_ERR) abort();
  open_closed_standard_descriptors();
  close_inherited_descriptors();

  Progress progress = start_progress();
  auto stop = [&progress](const std::string& message) {
    clear_progress(&progress);
    fatal_error(message);
  };

  SelectionSet selection = read_selection(argc, argv);
  std::string error;
  std::vector<InstalledPackage> listing;
  if (!list_installed_packages(&listing, &error)) stop(error);
  std::vector<PackageName> selected = select_packages(listing, selection);

  DependencyTable table;
  table.reserve(selected.size());
  size_t packages_read = 0;
  RecordQuery query = [&](const PackageName& name, DependencyList* list, std::string* query_error) {
    update_progress(&progress, monotonic_ns(), packages_read, name);
    ++packages_read;
    return query_package_record(name, list, query_error);
  };
  for (const PackageName& name : selected) {
    if (!collect_dependencies(name, &table, &error, query))
      stop("Could not get dependencies for package " + name + ": " + quote_text(error));
  }
  clear_progress(&progress);
  if (!write_graph(table, 1, &error)) fatal_error(error);
  return 0;
}
