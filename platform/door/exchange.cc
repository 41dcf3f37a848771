#include "platform/door/exchange.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>

#include "platform/door/open.h"

namespace platform::door {

Why moveToFreeName(int fromDir, const std::string& from, int toDir, const std::string& to, int& err) {
  if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return Why::None;
  err = errno;
  return err == EEXIST ? Why::Changed : whyOfErrno(err);
}

Why exchangeWithStanding(int fromDir, const std::string& from, int toDir, const std::string& to,
                         const struct stat& standing, int& err) {
  if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_EXCHANGE) != 0) {
    err = errno;
    return whyOfErrno(err);
  }
  struct stat out {};
  if (lookAtAt(fromDir, from, out) != Why::None || !sameFile(out, standing)) return Why::Changed;
  return Why::None;
}

}  // namespace platform::door
