// Placing the files of a build folder (build_folder.h) in the folder that holds it, all or none:
// for several files that must appear together, such as an installation. Each file takes its name
// beside the build folder: a free name where nothing stood there when it was looked at, else in
// exchange for the file that stood there (checked to be it). The journal, log and log index of a
// file that goes (SQLite's "-journal", "-wal", "-shm") go with it into the build folder first, so
// that the new file is never paired with the old one's log; the caller makes sure that nobody
// uses the old file meanwhile. A file placed gets the group and mode (at most rw) of the file it
// replaces, where this user may give that group; a new one the group that a file made in the
// folder gets. Until keep, undo (and the destructor) takes back every file placed and puts back
// what stood there.
//
//   door::BuildFolder build;
//   build.make(dir + "/mkdemo", {"FX00.DAT", "SUITE.CFG"});
//   ... make the files inside build.fd() ...
//   door::Placing placing(build);
//   for (...) if (placing.place(name, standingOrNull) != door::Why::None) return ...;  // undone
//   placing.keep();
//   build.discard();  // the old files, now in the build folder, go with it
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/door/build_folder.h"
#include "platform/door/why.h"

namespace platform::door {

class Placing {
 public:
  explicit Placing(BuildFolder& build) : build_(build) {}
  ~Placing() { undo(); }
  Placing(const Placing&) = delete;
  Placing& operator=(const Placing&) = delete;

  // Puts the build's file `name` at `name` beside the build folder. `standing`: what stood at the
  // name when the caller looked (a regular file), or null where nothing stood. Why::Changed where
  // another file stands there now (or came meanwhile); nothing of this file is placed then.
  Why place(const std::string& name, const struct stat* standing);
  // Takes back what was placed, latest first.
  void undo();
  // Keeps what was placed, and makes the names durable (a sync of the folder).
  void keep();

 private:
  struct Placed {
    std::string name;
    struct stat built {};
    bool exchanged = false;
    std::vector<std::string> companions;  // the old file's, moved into the build folder
  };
  void takeBack(const Placed& p);

  BuildFolder& build_;
  std::vector<Placed> placed_;
};

}  // namespace platform::door
