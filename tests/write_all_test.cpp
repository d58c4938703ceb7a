// SPDX-License-Identifier: BSD-2-Clause
#include "write_all.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <initializer_list>
#include <string>

#include "gtest/gtest.h"
#include "test_support.h"

namespace {

struct LateWrite {
  int error = -1;             // what write_all returned
  int interruptions = 0;      // signals that arrived while it ran
  double processor_time = 0;  // seconds write_all used
  long sleeps = 0;            // times write_all went to sleep
  int reader_status = -1;     // 0 when the reader got every byte
};

// Writes 256 KiB with write_all into a pipe that is already full, in
// blocking or non-blocking mode, to a reader that starts late and takes
// everything. The reader first spins until it has used `reader_seconds` of
// processor time, so that the wait is as long as that however loaded the
// machine, and a writer that spun through it would use about as much.
// With `interrupt`, signals keep interrupting the writer.
void write_to_a_late_reader(bool non_blocking, bool interrupt, double reader_seconds,
                            LateWrite* outcome) {
  const size_t size = 256 * 1024;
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
    spend_processor_seconds(reader_seconds);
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
  const std::string data(size, 'y');
  double before = processor_seconds();
  long sleeps_before = sleeps_so_far();
  if (interrupt) {
    ScopedInterruptions interruptions;
    outcome->error = write_all(fds[1], data.data(), data.size());
    outcome->interruptions = ScopedInterruptions::count();
  } else {
    outcome->error = write_all(fds[1], data.data(), data.size());
  }
  outcome->processor_time = processor_seconds() - before;
  outcome->sleeps = sleeps_so_far() - sleeps_before;
  close(fds[1]);
  outcome->reader_status = wait_for_exit(reader);
}

// In a program that catches signals, write, or the poll for room, fails
// with EINTR; it is made again, and every byte arrives.
TEST(WriteAllTest, CarriesOnWhenInterrupted) {
  for (bool non_blocking : {false, true}) {
    LateWrite outcome;
    write_to_a_late_reader(non_blocking, true, 0.1, &outcome);
    const char* mode = non_blocking ? "non-blocking" : "blocking";
    EXPECT_EQ(outcome.error, 0) << mode;
    EXPECT_GT(outcome.interruptions, 0) << mode;
    EXPECT_EQ(outcome.reader_status, 0) << mode << ": the reader did not get every byte";
  }
}

// The wait for room sleeps. A writer that spun would use about as much
// processor time as the reader; a twentieth of it leaves room for a
// scheduler that shares unevenly, while a wait that sleeps costs well under
// a millisecond. A writer that woke every millisecond would go to sleep
// about once for each millisecond of the wait, which lasts at least as
// long as the reader's spin; one that sleeps until there is room does a
// few times, once for each time the reader empties the pipe. No signals
// here: each costs the sleeper a little, and a loaded machine, which makes
// the wait longer, brings more of them.
TEST(WriteAllTest, WaitsWithoutSpinning) {
  const double reader_seconds = 0.4;
  for (bool non_blocking : {false, true}) {
    LateWrite outcome;
    write_to_a_late_reader(non_blocking, false, reader_seconds, &outcome);
    const char* mode = non_blocking ? "non-blocking" : "blocking";
    EXPECT_EQ(outcome.error, 0) << mode;
    EXPECT_LT(outcome.processor_time, reader_seconds / 20) << mode << ": the wait spun";
    EXPECT_LT(outcome.sleeps, reader_seconds * 1000 / 4) << mode << ": the wait woke on a timer";
    EXPECT_EQ(outcome.reader_status, 0) << mode << ": the reader did not get every byte";
  }
}

}  // namespace
