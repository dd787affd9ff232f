/*
 * Turns an errno value into the Error the POSIX side returns, grouping codes that call for the
 * same remedy.
 */
#include <cerrno>

#include "os/posix/posix.h"

namespace jumelor::os {

Error ErrnoError(int err) {
  ErrorKind kind;
  switch (err) {
    // Zero gives an Error that tests false, meaning success.
    case 0: return {};
    case ENOENT: kind = ErrorKind::NotFound; break;
    case ENOTDIR: kind = ErrorKind::NotADirectory; break;
    case EACCES:
    case EPERM: kind = ErrorKind::AccessDenied; break;
    case EISDIR: kind = ErrorKind::IsADirectory; break;
    case ENOSPC: kind = ErrorKind::NoSpace; break;
    case EDQUOT: kind = ErrorKind::QuotaExceeded; break;
    case EROFS: kind = ErrorKind::ReadOnly; break;
    case EIO: kind = ErrorKind::IoError; break;
    case ENAMETOOLONG: kind = ErrorKind::NameTooLong; break;
    case ENOMEM: kind = ErrorKind::NoMemory; break;
    case EFBIG: kind = ErrorKind::TooBig; break;
    case EMFILE:
    case ENFILE: kind = ErrorKind::TooManyOpen; break;
    case ETXTBSY:
    case EBUSY:
    // WriteFileAtomically also passes EAGAIN itself, when its fourth temporary file still can't be
    // locked and kept.
    case EAGAIN: kind = ErrorKind::InUse; break;
    case ENXIO: kind = ErrorKind::NoReader; break;
    case EPIPE: kind = ErrorKind::BrokenPipe; break;
    default: kind = ErrorKind::Other; break;
  }
  // The number is kept in Code, so even an Other can be told apart; SystemText stays empty.
  return Error{kind, err, {}};
}

}  // namespace jumelor::os
