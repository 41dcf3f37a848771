// The build place: where an output open builds the new data file, and the one step that puts it in
// the old file's place, as the door replaces any file (door::Replacement): a build folder of this
// process beside the data file ("FX01.DAT.new/FX01.DAT", or "FX01.DAT.new-Xk3v9Q" where something
// stands at the first name, which stays as it is), then at FH_CLOSE owner, group and mode, fsync,
// the exchange with the file found at the open, fsync of the folder. What the handler adds: its
// statuses, the output's own last step before the exchange (the old file's log folded in), the
// hold of this process that moves with the new file, and the test hooks of the close.
//
//   LockFile lock;
//   if (FileStatus s = openToReplace(lock, name, path); s != kStatusOk) return s;
//   BuildPlace build;
//   if (FileStatus s = build.make(path, lock.isOpen() ? &lock.identity() : nullptr, fcb.regeneratedFrom);
//       s != kStatusOk)
//     return s;
//   ...  // write build.file() through build.fd(), or by name
//   return build.replace();
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

#include "platform/door/replace.h"
#include "records/file_status.h"

namespace platform::files {

using records::FileStatus;

class LockFile;

class BuildPlace {
 public:
  BuildPlace() = default;
  BuildPlace(const BuildPlace&) = delete;
  BuildPlace& operator=(const BuildPlace&) = delete;

  // Begins the build of the data file `dataPath`. `standing` is the file that stood at the name at
  // the output's open (null where nothing stood): the close replaces only that file. The new file
  // gets the owner, group and mode of the file `regeneratedFrom` (a program's name of it, found
  // through the door), or where that is empty of `standing` (with neither, 0666 less the umask).
  // "30" where nothing has the name `regeneratedFrom`; "37" for a link, something other than a
  // regular file, a file of several names or one the user may not read there, for a group this
  // process may not give, or a folder it may not write.
  FileStatus make(const std::string& dataPath, const struct stat* standing, const std::string& regeneratedFrom = {});
  int fd() const { return build_.fd(); }
  std::string file() const { return build_.file(); }
  // Whether file() still names the file that make() created (for a library that opens it by name).
  bool namesBuiltFile() const { return build_.namesBuiltFile(); }

  // Replaces the data file by the build file (door::Replacement::commit); `beforeSwap` is the
  // output's own last step (its failure keeps the old file). Every failure leaves what stands at the
  // name as it was: "30" when the name came to name another file, "37" when the group cannot be
  // kept, the status of `beforeSwap`.
  FileStatus replace(const std::function<FileStatus()>& beforeSwap = {});
  // Drops the build folder and what is in it; what stands at the name stays.
  void discard() { build_.abandon(); }

 private:
  door::Replacement build_;
};

// Opens `lock` on what stands at `path` (the data file `name`, its folder resolved) for an output
// that will replace it, and locks it exclusively: nothing standing there is fine (the lock stays
// closed); a name that SQLite would take for a file beside another data file (reservedName) "30";
// under a hold of `name`, another file than the one held "30"; a link, a FIFO, socket, device or
// folder, a file of several names, or one the user may not write "37".
FileStatus openToReplace(LockFile& lock, const std::string& name, const std::string& path);

}  // namespace platform::files
