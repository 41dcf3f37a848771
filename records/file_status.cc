/*
 * Renders a status as its two characters, or as "9/" and the code byte in three decimal digits.
 */
#include "records/file_status.h"

#include <cstdio>

namespace records {

std::string FileStatus::describe() const {
  if (first == '9') {
    char buf[8];
    std::snprintf(buf, sizeof buf, "9/%03u", static_cast<unsigned>(second));
    return buf;
  }
  return {static_cast<char>(first), static_cast<char>(second)};
}

}  // namespace records
