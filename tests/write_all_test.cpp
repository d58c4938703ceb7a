// SPDX-License-Identifier: BSD-2-Clause
#include "write_all.h"

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"
#include "test_support.h"

namespace {

// Writes `size` bytes into a pipe that is already full, in blocking or
// non-blocking mode, while a reader that starts late takes everything, and
// signals keep interrupting the wait: write, or the poll for room, fails
// with EINTR and is made again, and every byte arrives. The wait sleeps:
// the third of a second costs next to no processor time.
void expect_whole_through_interruptions(bool non_blocking, size_t size) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  const std::string block(4096, 'x');
  size_t filled = 0;
  for (;;) {
    ssize_t count = write(fds[1], block.data(), block.size());
    if (count < 0) break;
    filled += static_cast<size_t>(count);
  }
  if (!non_blocking) {
    ASSERT_EQ(fcntl(fds[1], F_SETFL, 0), 0);
  }
  pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    close(fds[1]);
    struct timespec late = {0, 300 * 1000 * 1000};
    nanosleep(&late, nullptr);
    char buffer[65536];
    size_t total = 0;
    for (;;) {
      ssize_t count = read(fds[0], buffer, sizeof buffer);
      if (count < 0) _exit(2);
      if (count == 0) break;
      total += static_cast<size_t>(count);
    }
    _exit(total == filled + size ? 0 : 1);
  }
  close(fds[0]);
  int error;
  int interrupted;
  double processor_time = processor_seconds();
  {
    ScopedInterruptions interruptions;
    const std::string data(size, 'y');
    error = write_all(fds[1], data.data(), data.size());
    interrupted = ScopedInterruptions::count();
  }
  processor_time = processor_seconds() - processor_time;
  close(fds[1]);
  EXPECT_EQ(error, 0) << (non_blocking ? "non-blocking" : "blocking");
  EXPECT_GT(interrupted, 0);
  EXPECT_LT(processor_time, 0.15) << "the wait spun";
  EXPECT_EQ(wait_for_exit(reader), 0) << "the reader did not get every byte";
}

TEST(WriteAllTest, CarriesOnWhenInterrupted) {
  expect_whole_through_interruptions(false, 256 * 1024);
  expect_whole_through_interruptions(true, 256 * 1024);
}

}  // namespace
