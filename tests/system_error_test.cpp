#include "system_error.h"

#include <errno.h>

#include "gtest/gtest.h"

namespace {

TEST(SystemErrorTest, KindsFollowTheConstants) {
  struct Case {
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
      {EAGAIN, "WouldBlock"},
      {EMFILE, "TooManyOpenFiles"},
      {ENFILE, "TooManyOpenFiles"},
      {ENOSPC, "StorageFull"},
      {EPIPE, "BrokenPipe"},
      {EOPNOTSUPP, "Unsupported"},
      {ENOSYS, "Unsupported"},
      {ELOOP, "FilesystemLoop"},
      {ENAMETOOLONG, "InvalidFilename"},
      {ESTALE, "StaleNetworkFileHandle"},
      {EDOM, "Uncategorized"},
      {0, "Uncategorized"},
      {99999, "Uncategorized"},
  };
  for (const Case& c : cases) EXPECT_STREQ(error_kind(c.code), c.kind) << c.code;
}

TEST(SystemErrorTest, DescribesEachForm) {
  SystemError not_found;
  not_found.code = ENOENT;
  EXPECT_EQ(describe_system_error(not_found),
            "Os { code: " + std::to_string(ENOENT) +
                ", kind: NotFound, message: \"No such file or directory\" }");
  SystemError nul;
  nul.nul_in_argument = true;
  EXPECT_EQ(describe_system_error(nul),
            "Error { kind: InvalidInput, message: \"nul byte found in provided data\" }");
}

TEST(SystemErrorTest, PlainTextNamesTheNumber) {
  EXPECT_EQ(plain_error_text(EPIPE), "Broken pipe (os error 32)");
  EXPECT_EQ(plain_error_text(ENOSPC), "No space left on device (os error 28)");
}

}  // namespace
