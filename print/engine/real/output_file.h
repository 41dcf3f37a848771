// Output files of the engine (PDF files, saved print jobs), written so that nothing is ever written
// through a link or by a name that someone else placed in the folder:
//
//   OutputFile out("Die PDF-Datei kann nicht geschrieben werden");   // the start of its messages
//   if (!out.create("/srv/pdf/Liste.pdf", 0600, &error)) ...;   // makes "/srv/pdf/Liste.pdf.part"
//   write(out.fd(), ...);
//   if (!out.commit(&error)) ...;   // fsync, then renamed over the target, the folder synced
//
// The temporary file beside the target is created exclusively (O_EXCL | O_NOFOLLOW): a file or a
// link of that name already there is left alone and the next free name ("NAME.part1", ...) is
// taken. Renaming replaces the target itself, a link of that name included, never what a link
// points to. Without a commit the temporary file is removed again and the target stays as it was.
// Errors are German texts: the message given at construction, the file and the reason.
//
// No part file outlives its print: it is locked (flock) while it is written and renamed before the
// lock goes; SIGINT, SIGTERM or SIGHUP meanwhile remove it before they end the program as they
// would have (a handler that the program had set runs after that, an ignored signal stays
// ignored). A part file of the target's names that a print of this user left when the machine
// stopped, or the program was killed outright, is unlocked: create() removes it.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include <string>
#include <string_view>
#include <utility>

namespace print::engine {

class OutputFile {
 public:
  explicit OutputFile(std::string message) : message_(std::move(message)) {}
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // `mode` before the umask. Removes the leftovers of `target` first (removeLeftovers).
  bool create(const std::string& target, mode_t mode, std::string* error);
  // Removes the part files of `target` ("NAME.part", "NAME.part1", ...) that are regular files of
  // this user and that no print holds locked; returns how many.
  static std::size_t removeLeftovers(const std::string& target);
  int fd() const { return fd_; }
  const std::string& tempPath() const { return temp_; }
  // Writes all of `data`; false (with `error`) on a short write.
  bool write(std::string_view data, std::string* error);
  bool commit(std::string* error);

 private:
  void discard();
  std::string failure(int err) const;
  std::string message_;
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  int slot_ = -1;  // in the table of the signal handler
};

}  // namespace print::engine
