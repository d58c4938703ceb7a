// SPDX-License-Identifier: BSD-2-Clause
#include "system_error.h"

#include <errno.h>

#include "gtest/gtest.h"

namespace {

// Checks the three ways an error number becomes text: a kind word, a structured description and a
// plain sentence ending in the number. Expected strings are compared whole, so a change in
// spelling, spacing or quoting fails a test.
TEST(SystemErrorTest, KindsFollowTheConstants) {
  struct Case {
    // Codes may share a kind, as EPERM and EACCES do. The last three rows, EDOM, 0 and 99999,
    // expect the fallback kind.
    int code;
    const char* kind;
  } cases[] = {
      {EPERM, "PermissionDenied"},
      {EACCES, "PermissionDenied"},
      {ENOENT, "NotFound"},
      {EINTR, "Interrupted"},
      {E2BIG, "ArgumentListTooLong"},
      {EDEADLK, "Deadlock"},
      {ENOMEM, "OutOfMemory"},
      {EBUSY, "ResourceBusy"},
      {EEXIST, "AlreadyExists"},
      {EXDEV, "CrossesDevices"},
      {ENOTDIR, "NotADirectory"},
      {EISDIR, "IsADirectory"},
      {EINVAL, "InvalidInput"},
      {ENFILE, "TooManyOpenFiles"},
      {EMFILE, "TooManyOpenFiles"},
      {ETXTBSY, "ExecutableFileBusy"},
      {EFBIG, "FileTooLarge"},
      {ENOSPC, "StorageFull"},
      {ESPIPE, "NotSeekable"},
      {EROFS, "ReadOnlyFilesystem"},
      {EMLINK, "TooManyLinks"},
      {EPIPE, "BrokenPipe"},
      {EAGAIN, "WouldBlock"},
      {EINPROGRESS, "InProgress"},
      {EOPNOTSUPP, "Unsupported"},
      {ENOSYS, "Unsupported"},
      {EADDRINUSE, "AddrInUse"},
      {EADDRNOTAVAIL, "AddrNotAvailable"},
      {ENETDOWN, "NetworkDown"},
      {ENETUNREACH, "NetworkUnreachable"},
      {ECONNABORTED, "ConnectionAborted"},
      {ECONNRESET, "ConnectionReset"},
      {ENOTCONN, "NotConnected"},
      {ETIMEDOUT, "TimedOut"},
      {ECONNREFUSED, "ConnectionRefused"},
      {ELOOP, "FilesystemLoop"},
      {ENAMETOOLONG, "InvalidFilename"},
      {EHOSTUNREACH, "HostUnreachable"},
      {ENOTEMPTY, "DirectoryNotEmpty"},
      {EDQUOT, "QuotaExceeded"},
      {ESTALE, "StaleNetworkFileHandle"},
      {EDOM, "Uncategorized"},
      {0, "Uncategorized"},
      {99999, "Uncategorized"},
  };
  // EXPECT_STREQ compares characters; EXPECT_EQ on two C strings would compare their addresses.
  for (const Case& c : cases) EXPECT_STREQ(error_kind(c.code), c.kind) << c.code;
}

TEST(SystemErrorTest, DescribesEachForm) {
  SystemError not_found;
  not_found.code = ENOENT;
  // The number is taken from ENOENT itself, while the message must match the C library's English
  // wording.
  EXPECT_EQ(describe_system_error(not_found),
            "Os { code: " + std::to_string(ENOENT) +
                ", kind: NotFound, message: \"No such file or directory\" }");
  SystemError nul;
  // With this flag set, the expected text has no code at all, only a fixed kind and message.
  nul.nul_in_argument = true;
  EXPECT_EQ(describe_system_error(nul),
            "Error { kind: InvalidInput, message: \"nul byte found in provided data\" }");
}

TEST(SystemErrorTest, PlainTextNamesTheNumber) {
  // The numbers are literal here, so these checks hold where EPIPE is 32 and ENOSPC is 28, as on
  // Linux and the BSDs.
  EXPECT_EQ(plain_error_text(EPIPE), "Broken pipe (os error 32)");
  EXPECT_EQ(plain_error_text(ENOSPC), "No space left on device (os error 28)");
}

}  // namespace
