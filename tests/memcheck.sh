#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Runs a test program under valgrind's memcheck, which reports a byte read
# before anything was written to it (the sanitizers report only reads
# outside a buffer), and fails on any error it reports. It runs without
# valgrind's debugger server, so that a run stopped at its time limit
# leaves no FIFO behind in TMPDIR. Exits with 77, which ctest counts as
# skipped, where valgrind is not installed.
if ! command -v valgrind >/dev/null 2>&1; then
  echo "valgrind is not installed: memcheck skipped"
  exit 77
fi
# Options from the caller's environment or ~/.valgrindrc would change what
# counts as a failure.
unset VALGRIND_OPTS
HOME=/nonexistent exec valgrind --quiet --vgdb=no --error-exitcode=99 --track-origins=yes --leak-check=full \
  --errors-for-leak-kinds=definite "$@"
