#include "write_all.h"

#include <errno.h>
#include <unistd.h>

int write_all(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t count = write(fd, data + done, size - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(count);
  }
  return 0;
}
