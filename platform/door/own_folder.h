// Own folders: a folder that this process makes for itself under a fresh name and removes again
// with everything in it (a benchmark's folder, the home of a helper server). It is made with mode
// 0700, so nobody but its maker (and root) can put anything into it: what it holds is this
// process's own work, and removing it whole removes nothing of anybody else's. The removal goes
// through the descriptors held, never follows a link, and takes the folder's name only while that
// name still names the folder made.
//
//   door::OwnFolder own;
//   if (door::Why w = own.make("/var/tmp", "bench_files"); w != door::Why::None) ...
//   ... work in own.path() ("/var/tmp/bench_files-Xk3v9Q") or at own.fd() ...
//   own.remove();   // or the destructor
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/door/fd.h"
#include "platform/door/why.h"

namespace platform::door {

class OwnFolder {
 public:
  OwnFolder() = default;
  ~OwnFolder() { remove(); }
  OwnFolder(const OwnFolder&) = delete;
  OwnFolder& operator=(const OwnFolder&) = delete;

  // Makes "<parent>/<prefix>-XXXXXX" (six random letters and digits) with mode 0700. `parent` must
  // be a folder (a link to one is followed).
  Why make(const std::string& parent, const std::string& prefix);
  bool live() const { return static_cast<bool>(dir_); }
  int fd() const { return dir_.get(); }
  const std::string& path() const { return path_; }

  // Removes what the folder holds, folders in it included, then the folder itself. Why::None
  // when all is gone, else the reason for the first thing that stayed.
  Why remove();

 private:
  Fd parent_, dir_;
  std::string path_, name_;
  struct stat st_ {};
};

}  // namespace platform::door
