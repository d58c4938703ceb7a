// SPDX-License-Identifier: BSD-2-Clause
// Writing a whole buffer to a descriptor.
#ifndef PKGDOT_WRITE_ALL_H_
#define PKGDOT_WRITE_ALL_H_

#include <cstddef>

// Writes all `size` bytes of `data` to `fd`, retrying after short writes and
// EINTR, and waiting, when `fd` is in non-blocking mode and full, until it
// takes more. Returns 0, or the error number of the write that failed.
int write_all(int fd, const char* data, size_t size);

#endif  // PKGDOT_WRITE_ALL_H_
