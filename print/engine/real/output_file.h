// Output files of the engine (PDF files, saved print jobs), written through the door's replacement
// (platform/door/replace.h), so that nothing is ever written through a link or into a file that
// someone else placed in the folder:
//
//   OutputFile out("Die PDF-Datei kann nicht geschrieben werden");   // the start of its messages
//   if (!out.create("/srv/pdf/Liste.pdf", 0600, &error)) ...;   // built in "/srv/pdf/Liste.pdf.new/"
//   out.write(bytes, &error);                                      // or through out.fd()
//   if (!out.commit(&error)) ...;   // flushed, then put at the target's name, the folder flushed
//
// The file is built in a build folder beside the target ("NAME.pdf.new", or "NAME.pdf.new-Xk3v9Q"
// where something of the user's has that name, which stays as it is) with `mode` less the umask,
// and takes the target's name in one step at the commit: what stood there, a link included, is
// replaced, never followed; a folder there is refused. Without a commit the build goes and the
// target stays as it was. Errors are German texts: the message given at construction, the file and
// the reason.
//
// No build outlives its print: SIGINT, SIGTERM or SIGHUP while it lives remove it before they end
// the program as they would have (a handler that the program had set runs after that, an ignored
// signal stays ignored). The build folder of a print of this user that was killed outright, or
// that the machine's stop ended, goes with the next print to that name; only a folder that the
// door can prove to be such a build goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/door/replace.h"

namespace print::engine {

class OutputFile {
 public:
  explicit OutputFile(std::string message) : message_(std::move(message)) {}
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // `mode` before the umask.
  bool create(const std::string& target, mode_t mode, std::string* error);
  // The new file, open for writing (-1 before create and after the commit).
  int fd() const { return replacement_.fd(); }
  // Writes all of `data`; false (with `error`) on a short write.
  bool write(std::string_view data, std::string* error);
  bool commit(std::string* error);

 private:
  void discard();
  std::string failure(platform::door::Why why, int err) const;
  bool fail(platform::door::Why why, int err, std::string* error);  // also drops the build
  std::string message_;
  std::string target_;
  platform::door::Replacement replacement_;
  bool live_ = false;  // counted by the signal handler's installation
};

}  // namespace print::engine
