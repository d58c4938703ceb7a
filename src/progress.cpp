// SPDX-License-Identifier: BSD-2-Clause
#include "progress.h"

#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "utf8.h"
#include "write_all.h"

namespace {

const int64_t kInterval_ns = 100 * 1000 * 1000;

// Best effort: a status line that cannot be written is not worth a stop.
void write_terminal(const std::string& text) {
  write_all(2, text.data(), text.size());
}

// Falls back to 80 when the query fails or reports 0 or 1 columns; a width of 1 would leave
// progress_line no room for any text.
size_t terminal_width() {
  struct winsize size;
  if (ioctl(2, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col;
  return 80;
}

}  // namespace

int64_t monotonic_ns() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

Progress start_progress() {
  Progress progress;
  progress.enabled = isatty(2) == 1;
  return progress;
}

std::string progress_line(size_t packages_read, const std::string& reading, size_t width) {
  std::string text = "pkgdot: " + std::to_string(packages_read) +
                     (packages_read == 1 ? " package read, reading " : " packages read, reading ");
  text += reading;
  // The line must not wrap, or the next rewrite starts on the wrong line.
  std::string line;
  size_t columns = 0, at = 0;
  // One column stays free: a width of 80 admits at most 79 code points.
  while (at < text.size() && columns + 1 < width) {
    uint32_t code_point;
    size_t length = next_code_point(text, at, &code_point);
    // Covers ESC and the C1 controls, so a name cannot start a terminal sequence of its own.
    if (code_point < 0x20 || code_point == 0x7F || (code_point >= 0x80 && code_point < 0xA0))
      line.push_back('?');
    else
      append_utf8(code_point, &line);
    at += length;
    ++columns;
  }
  return line;
}

void update_progress(Progress* progress, int64_t now_ns, size_t packages_read,
                     const std::string& reading) {
  if (!progress->enabled) return;
  // The initial INT64_MIN / 2 lets the first update through, while INT64_MIN would overflow this
  // subtraction.
  if (now_ns - progress->last_update_ns < kInterval_ns) return;
  // Held-back calls leave the time alone: of updates at 0, 60 and 120 ms, the first and third are
  // drawn.
  progress->last_update_ns = now_ns;
  // The erase after the text removes the tail of a longer previous line.
  write_terminal("\r" + progress_line(packages_read, reading, terminal_width()) + "\033[K");
  progress->shown = true;
}

void clear_progress(Progress* progress) {
  // Stays false while progress is disabled, so no control bytes reach a redirected standard error.
  if (!progress->shown) return;
  write_terminal("\r\033[K");
  progress->shown = false;
}
