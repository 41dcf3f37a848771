// The build place: where an output open builds the new data file, and the one step that puts it
// in the old file's place. The indexed and the sequential files' output opens make one at
// FH_OPEN_OUTPUT, write the file it names, and call replace() at FH_CLOSE; a build that is dropped
// (or a process that dies) leaves the old file as it was.
//
//   BuildPlace build;
//   if (FileStatus s = build.make(path, hadOld ? &old : nullptr, &fd); s != kStatusOk) return s;
//   ...  // write build.file() through fd
//   return build.replace();
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "records/file_status.h"

namespace platform::files {

using records::FileStatus;

// Where an output open builds its new file: a folder of its own (0700) beside the data file
// ("FX01.DAT.new/FX01.DAT", or "FX01.DAT.new-XXXXXX" where another user's build folder has the
// first name), made by this process and locked (flock) for as long as the build lives, so that
// nobody but root can change what is in it and the next build can tell a killed build's folder
// from a live one. The file is made exclusively, never through a link, with 0666 less the umask;
// every later step reaches it through the folder's descriptor.
class BuildPlace {
 public:
  BuildPlace() = default;
  BuildPlace(const BuildPlace&) = delete;
  BuildPlace& operator=(const BuildPlace&) = delete;
  ~BuildPlace() { discard(); }

  // Removes the build folders of this file that killed builds of this user (of anyone, run as
  // root) left, makes the folder and the empty build file. `old` is the file that stood at the
  // name when the output was opened, as a descriptor opened without following a link found it,
  // or null when nothing stood there. Returns a status (9/065 while another build of the file
  // lives); `fd` gets the file opened for writing, or is closed when null.
  FileStatus make(const std::string& dataPath, const struct stat* old, int* fd = nullptr);
  const std::string& file() const { return file_; }
  // Whether `file()` still names the file that make() created (for a library that opened it by name).
  bool namesBuiltFile() const;

  // Replaces the data file by the build file: gives the new file the group and mode (at most rw)
  // and, run as root, the owner of the file that stood at the name at the open, all through its
  // descriptor; syncs it; runs `beforeRename` (whose failure fails the close); checks that the
  // build file is still the file that was built and that the name still names the file that
  // stood there (or nothing, where nothing stood); puts the new file in its place in one step
  // that checks the same again, and syncs the folder. Until then every failure leaves what stands
  // at the name as it was: "30" when the name came to name another file, "37" when the old
  // file's group cannot be kept.
  FileStatus replace(const std::function<FileStatus()>& beforeRename = {});
  // Whether the name still names what stood there at the open (the same file, or nothing).
  bool oldStillNamed() const;
  // Removes the build folder and whatever is in it.
  void discard();

 private:
  std::string data_, folder_, base_, file_;
  int dirFd_ = -1;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  bool hadOld_ = false;
  struct stat old_ {};
};

// The leftover build folders of the data file `dataPath` (both names above) that a killed build of
// this user left, or of anyone's when run as root, removed; a live build's folder is kept. Returns
// how many were removed.
std::size_t removeLeftoverBuilds(const std::string& dataPath);

// Whether an output open may replace the data file `path`: "00", "37" when the user may not write
// it or its folder or a link has its name, "30" when something else than a regular file has its
// name, or the folder is missing.
FileStatus checkReplaceable(const std::string& path);

class LockFile;
// Opens `lock` on what stands at `path` (the data file `name`, its folder resolved) for an output
// that will replace it, and locks it exclusively: nothing standing there is fine (the lock stays
// closed); something other than a regular file, or under a hold of `name` another file than the
// one held, answers "30"; otherwise as checkReplaceable. Its owner, group and mode go to the new
// file, and the close replaces only that file (or nothing, where nothing stood).
FileStatus openToReplace(LockFile& lock, const std::string& name, const std::string& path);
bool fsyncPath(const std::string& path);  // fsync a file or folder by name

}  // namespace platform::files
