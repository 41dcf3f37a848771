#include "platform/files/errno_status.h"

#include <errno.h>

namespace platform::files {

FileStatus statusFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return records::kStatusFileMissing;
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP:  // a link at a data file's name: never followed
      return records::kStatusNoPermission;
    default:
      return records::kStatusIoError;
  }
}

}  // namespace platform::files
