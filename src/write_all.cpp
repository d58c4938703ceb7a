// SPDX-License-Identifier: BSD-2-Clause
#include "write_all.h"

#include <errno.h>
#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// A descriptor in non-blocking mode (a parent may hand one over, and the
// flag is shared by everyone who holds it) refuses a write while it is
// full; waiting until it takes more keeps the output whole.
int wait_until_writable(int fd) {
  struct pollfd entry = {fd, POLLOUT, 0};
  while (poll(&entry, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;  // also on POLLERR or POLLHUP: the next write reports why
}

}  // namespace

int write_all(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t count = write(fd, data + done, size - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        int error = wait_until_writable(fd);
        if (error != 0) return error;
        continue;
      }
      return errno;
    }
    done += static_cast<size_t>(count);
  }
  return 0;
}
