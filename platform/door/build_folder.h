// Build folders: the one place where the system makes files that replace others, and the only
// things it ever removes by name. A build folder stands beside its target ("FM70.DAT.new", or
// "FM70.DAT.new-Xk3v9Q" where that name is taken), is made by this process with mode 0700, holds
// a mark naming the folder itself, and is locked (flock) for as long as its build lives. So:
// - nobody but its maker (and root) can put anything into it or take anything out;
// - the next build tells a killed build's folder (marked, unlocked, holding only a build's files)
//   from anything else that has a matching name: a user's own "FM70.DAT.new" file or a folder
//   "FM70.DAT.new-backup" holding a note is never touched, and the build takes another name;
// - a name that another user holds or has taken makes the build choose another name.
//
//   door::BuildFolder build;
//   if (door::Why w = build.make("data/FM70.DAT"); w != door::Why::None) return w;
//   ... make files named build.fileName() inside build.fd() ...
//   build.discard();   // or the destructor: the build's files and the folder go
//
// A build of several files that belong together (an installation) names them at make; such a
// folder may also hold the build folders of those files while their own builds run, and the next
// build removes those of a killed one with it.
//
// A program that ends on a signal removes its live builds from its handler (discardLiveBuilds);
// only a build killed outright (or by the machine's stop) leaves its folder for the next one.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/door/fd.h"
#include "platform/door/why.h"

namespace platform::door {

// What lies beside a data file while it is used, under its name and one of these endings:
// SQLite's rollback journal, its log and the log's index, and the record-file handler's writers'
// lock file. They go where the file goes, and a name with one of these endings is never a data
// file's.
inline constexpr const char* kCompanionSuffixes[] = {"-journal", "-wal", "-shm", "-lock"};

class BuildFolder {
 public:
  BuildFolder() = default;
  ~BuildFolder() { discard(); }
  BuildFolder(const BuildFolder&) = delete;
  BuildFolder& operator=(const BuildFolder&) = delete;

  // Removes the folders that killed builds of `target` left (removeLeftoverBuilds), then makes a
  // fresh one beside it. Fails only where the folder cannot be made at all (no permission, a full
  // disk): an obstacle at a name only makes it try another. `files` names the files the build
  // makes inside (default: the target's last part).
  Why make(const std::string& target, const std::vector<std::string>& files = {});
  bool live() const { return static_cast<bool>(dir_); }
  int fd() const { return dir_.get(); }
  int parentFd() const { return parent_.get(); }
  // The folder's path, the target's last part (the name its file has inside), and that file's path.
  const std::string& path() const { return path_; }
  const std::string& fileName() const { return base_; }
  std::string filePath() const { return path_ + "/" + base_; }
  // The group that a new file at the target's name would get: the folder's where it has the setgid
  // bit, else this process's. Files made inside the build folder get it from the build.
  gid_t newFileGroup() const { return newFileGroup_; }
  // Whether `name` is one that a build of this target may make inside its folder: the file itself
  // (each of its files), and what SQLite puts beside it (its journal, log and log index).
  bool buildFileName(const std::string& name) const;
  // Removes the build's files, then the folder, through the descriptors held (never by a name
  // that someone could have swapped meanwhile).
  void discard();

 private:
  Fd parent_, dir_;
  std::string path_, name_, base_;
  std::vector<std::string> files_;
  struct stat st_ {};
  gid_t newFileGroup_ = 0;
  int slot_ = -1;  // in the table of live builds (discardLiveBuilds)
};

// Removes the build folders of `target` that killed builds of this user (of anyone's, run as
// root) left: only a folder at one of the build names that is marked as a build of this folder,
// has mode 0700, holds nothing but a build's files (`files`, default the target's last part, and
// the leftover build folders of those), and is not locked by a live build; or one that a build
// killed before it marked it left, recognised by the mode it is made with (01700) and by holding
// nothing but a mark cut short. Everything else is left as it stands. Returns how many were removed.
std::size_t removeLeftoverBuilds(const std::string& target, const std::vector<std::string>& files = {});

// For a program that ends on a signal (SIGINT, SIGTERM, SIGHUP): called from its handler, removes
// the builds that this process has live, as discard would, the latest first: through the
// descriptors they hold, each folder only while its name still names it. Async-signal-safe (it
// takes no lock and no memory), also when the signal arrives in another thread than the builds'.
// A build whose file names take more than 1 KB, or beyond the 32nd live at once, is not in the
// table and stays for the next build of its target. A program that goes on after it finds the
// files of those builds gone: their commits fail, and nothing is replaced.
void discardLiveBuilds();

}  // namespace platform::door
