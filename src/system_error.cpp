// SPDX-License-Identifier: BSD-2-Clause
#include "system_error.h"

#include <errno.h>
#include <string.h>

#include "quote.h"

// Turns error numbers into text for messages. describe_system_error gives the structured form,
// combining the number, its category from error_kind and the quoted system message, while
// plain_error_text gives the message and number alone. The returned category names are string
// literals, so callers need not free them.
const char* error_kind(int code) {
  // Mapped from the constants, not their numbers, so that the categories
  // hold wherever the numbers differ (EAGAIN is 35 on DragonFly, 11 on Linux).
  switch (code) {
    case EPERM:
    case EACCES: return "PermissionDenied";
    case ENOENT: return "NotFound";
    case EINTR: return "Interrupted";
    case E2BIG: return "ArgumentListTooLong";
    case EDEADLK: return "Deadlock";
    case ENOMEM: return "OutOfMemory";
    case EBUSY: return "ResourceBusy";
    case EEXIST: return "AlreadyExists";
    case EXDEV: return "CrossesDevices";
    case ENOTDIR: return "NotADirectory";
    case EISDIR: return "IsADirectory";
    case EINVAL: return "InvalidInput";
    case ENFILE:
    case EMFILE: return "TooManyOpenFiles";
    case ETXTBSY: return "ExecutableFileBusy";
    case EFBIG: return "FileTooLarge";
    case ENOSPC: return "StorageFull";
    case ESPIPE: return "NotSeekable";
    case EROFS: return "ReadOnlyFilesystem";
    case EMLINK: return "TooManyLinks";
    case EPIPE: return "BrokenPipe";
    case EAGAIN: return "WouldBlock";
    case EINPROGRESS: return "InProgress";
    // A switch may not hold the same value twice, so ENOTSUP gets its own label only on systems
    // where it differs from EOPNOTSUPP; both lead to "Unsupported".
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case ENOSYS: return "Unsupported";
    case EADDRINUSE: return "AddrInUse";
    case EADDRNOTAVAIL: return "AddrNotAvailable";
    case ENETDOWN: return "NetworkDown";
    case ENETUNREACH: return "NetworkUnreachable";
    case ECONNABORTED: return "ConnectionAborted";
    case ECONNRESET: return "ConnectionReset";
    case ENOTCONN: return "NotConnected";
    case ETIMEDOUT: return "TimedOut";
    case ECONNREFUSED: return "ConnectionRefused";
    case ELOOP: return "FilesystemLoop";
    case ENAMETOOLONG: return "InvalidFilename";
    case EHOSTUNREACH: return "HostUnreachable";
    case ENOTEMPTY: return "DirectoryNotEmpty";
    case EDQUOT: return "QuotaExceeded";
    case ESTALE: return "StaleNetworkFileHandle";
    // Reached by valid numbers too, such as EIO or ECHILD, so this result does not mean that the
    // number is unknown to the system.
    default: return "Uncategorized";
  }
}

std::string describe_system_error(const SystemError& error) {
  // A refused argument comes with no error number, so this case is settled before `code` is read,
  // and its text is fixed.
  if (error.nul_in_argument)
    return "Error { kind: InvalidInput, message: \"nul byte found in provided "
           "data\" }";
  std::string text = "Os { code: ";
  text += std::to_string(error.code);
  text += ", kind: ";
  text += error_kind(error.code);
  text += ", message: ";
  // Only the system message is quoted; EACCES, number 13, gives code: 13, kind: PermissionDenied,
  // message: "Permission denied".
  text += quote_text(strerror(error.code));
  text += " }";
  return text;
}

std::string plain_error_text(int code) {
  // Copied into a string at once, because a later strerror call may overwrite the buffer it
  // returned.
  std::string text = strerror(code);
  text += " (os error ";
  text += std::to_string(code);
  text += ")";
  return text;
}
