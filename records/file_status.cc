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

StatusName classify(FileStatus s) {
  if (isOk(s)) return StatusName::STATUS_OK;
  if (isAtEnd(s)) return StatusName::STATUS_AT_END;
  if (isNoRecord(s)) return StatusName::STATUS_NO_RECORD;
  if (isLocked(s)) return StatusName::STATUS_LOCKED;
  if (needsReorg(s)) return StatusName::STATUS_NEEDS_REORG;
  if (isNotPresent(s)) return StatusName::STATUS_NOT_PRESENT;
  return StatusName::STATUS_OTHER;
}

}  // namespace records
