// SPDX-License-Identifier: BSD-2-Clause
// Descriptions of failures reported by the operating system.
#ifndef PKGDOT_SYSTEM_ERROR_H_
#define PKGDOT_SYSTEM_ERROR_H_

#include <string>

// A failure of a system service, or the command runner's refusal to start a
// child one of whose arguments holds a NUL byte (which no exec can pass).
struct SystemError {
  bool nul_in_argument = false;
  int code = 0;  // the error number, when !nul_in_argument
};

// The category name of an error number: "NotFound" for ENOENT, and so on;
// "Uncategorized" for a number without a category of its own.
const char* error_kind(int code);

// The structured description of `error`, for example
// Os { code: 2, kind: NotFound, message: "No such file or directory" }
std::string describe_system_error(const SystemError& error);

// The plain text of an error number: "Broken pipe (os error 32)".
std::string plain_error_text(int code);

#endif  // PKGDOT_SYSTEM_ERROR_H_
