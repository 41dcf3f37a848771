// The status that a failed system call of the handler answers, from its errno: the one mapping
// that every kind of file, the locks and the build place share.
//
//   if (fd < 0) return statusFromErrno(errno);
#pragma once

#include "records/file_status.h"

namespace platform::files {

using records::FileStatus;

// "35" for a missing file, "37" for no permission, a read-only file system or a link at a data
// file's name (never followed), "30" for anything else.
FileStatus statusFromErrno(int err);

}  // namespace platform::files
