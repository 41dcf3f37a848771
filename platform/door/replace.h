// Replacing a file: write beside, flush, exchange with an identity check, flush the folder, in one
// place. The new file is built in a build folder (build_folder.h) and takes the target's name in
// one step, only when everything before has succeeded; a failure, a crash or a kill leaves what
// stands at the name exactly as it was.
//
//   door::Replacement r;
//   if (door::Why w = r.begin(path, old.fd ? &old.st : nullptr); w != door::Why::None) return w;
//   door::writeAll(r.fd(), text.data(), text.size());
//   return r.commit();
//
// Owner, group and mode of the new file come from the file that stood at the name (or, for a file
// regenerated from another, from that source): the mode at most rw, so the new file grants nobody
// more than the old one did; the owner only where this process is root.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/door/build_folder.h"
#include "platform/door/fd.h"
#include "platform/door/why.h"

namespace platform::door {

class Replacement {
 public:
  // What commit asks of its caller on the way: `beforeSwap` is the last step before the swap (its
  // failure keeps the old file); `keepDescriptor` gets a descriptor of the new file (opened for
  // writing where it may be) just before the swap, and answering true keeps it: `afterSwap` then
  // gets it back with whether the swap happened, and closes it or keeps it.
  struct Hooks {
    std::function<Why()> beforeSwap;
    std::function<bool(int fd)> keepDescriptor;
    std::function<void(int fd, bool swapped)> afterSwap;
  };
  enum class Group { MustKeep, KeepWherePossible };

  Replacement() = default;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement() { abandon(); }

  // Begins replacing `target`. `standing` is the file that stands at the name now, as a descriptor
  // opened through the door found it (the commit replaces only that file), or null where nothing
  // stands (the commit then takes only a free name). `like` is the file whose owner, group and mode
  // the new one gets, default `standing`; with neither, 0666 less the umask. A group that this user
  // may not give answers Why::GroupNotKept here, before any work, under Group::MustKeep.
  Why begin(const std::string& target, const struct stat* standing, const struct stat* like = nullptr,
            Group group = Group::MustKeep);
  // Begins replacing `target` with a file of attributes of its own, whatever stood there: mode
  // `mode` less the umask, the group that a new file in the folder gets. For output that a program
  // writes for its user (a PDF of mode 0600 stays so where an older copy or a link stood; a link is
  // replaced, never followed). `standing`: what stands at the name now, as lookAt found it (not a
  // folder), or null where nothing stands.
  Why beginOwn(const std::string& target, const struct stat* standing, mode_t mode);
  // The new file, open for writing, and its path (for a library that opens files by name).
  int fd() const { return fd_.get(); }
  std::string file() const { return build_.filePath(); }
  // Whether file() still names the file that begin made.
  bool namesBuiltFile() const;
  // What stood at the name at begin (null where nothing stood).
  const struct stat* standing() const { return hadStanding_ ? &standing_ : nullptr; }
  // Whether the target's name still names what stood there at begin (the same file, or nothing).
  bool standingStillNamed() const;
  // Closes the descriptor of the new file (for a library that writes it by name from now on).
  bool closeFd() { return fd_.reset(); }

  // Gives the new file its owner, group and mode, syncs it, checks that it is still the file that
  // was built and that the name still names what stood there, swaps it in (an exchange whose
  // result is checked, and undone where the file that came out is not the one that stood there),
  // and syncs the folder. Why::Changed where someone put another file at either name meanwhile.
  Why commit(const Hooks& hooks = {});
  // Drops the build; what stands at the name stays.
  void abandon();

 private:
  Why swap(int fd);
  Why build(mode_t mode);

  BuildFolder build_;
  Fd fd_;
  std::string target_;
  bool hadStanding_ = false;
  struct stat standing_ {}, built_ {}, like_ {};
  bool hasLike_ = false;
  Group group_ = Group::MustKeep;
};

// Replaces (or creates) the regular file `path` with `content`, as Replacement does; a link, a
// file of several names or anything but a regular file at the name is refused, and left alone.
// The group of a file replaced is kept where this user may give it.
Why replaceFileWith(const std::string& path, std::string_view content);

}  // namespace platform::door
