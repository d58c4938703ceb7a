// SPDX-License-Identifier: BSD-2-Clause
// The status line that a long run shows on a terminal.
#ifndef PKGDOT_PROGRESS_H_
#define PKGDOT_PROGRESS_H_

#include <cstddef>
#include <cstdint>
#include <string>

struct Progress {
  bool enabled = false;  // standard error is a terminal
  bool shown = false;    // a line stands on the terminal now
  int64_t last_update_ns = INT64_MIN / 2;
};

// Shows progress only when standard error is a terminal; anywhere else the
// program's output is exactly as without it.
Progress start_progress();

// The time on the monotonic clock, in nanoseconds: what the run hands to
// update_progress.
int64_t monotonic_ns();

// Rewrites the status line, "pkgdot: N packages read, reading NAME", when
// `now_ns` is a tenth of a second or more after the time of the line shown
// last; an update sooner than that is held back, so that the line changes
// at most ten times a second however fast the records come.
void update_progress(Progress* progress, int64_t now_ns, size_t packages_read,
                     const std::string& reading);

// Erases the status line, if one is shown; called before the graph is
// written and before a fatal diagnostic.
void clear_progress(Progress* progress);

// The status line text, without terminal controls, cut to `width` columns
// (counted as code points) and with control characters shown as '?'.
std::string progress_line(size_t packages_read, const std::string& reading, size_t width);

#endif  // PKGDOT_PROGRESS_H_
