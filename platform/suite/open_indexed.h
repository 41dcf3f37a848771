// Record-file access of the stand-ins. The stand-ins are loaded into the shell's process and use
// its record-file handler and its call by name (the executables export them), not copies of
// their own.
#pragma once

#include <cstdint>
#include <span>

#include "platform/files/extfh.h"
#include "platform/files/keydef.h"

namespace platform::suite {

// A control block for the indexed file `name` with its prime key at 0 of `keyLength` bytes.
// The key block lives in `keyBlock`, which must outlive the control block.
inline platform::files::FileControlBlock openIndexed(const char* name, std::span<std::uint8_t> area,
                                                     std::uint32_t keyLength,
                                                     std::vector<std::uint8_t>& keyBlock) {
  using namespace platform::files;
  keyBlock = buildKeyDefinitionBlock({KeyDef{KeyComponent{0, keyLength}}});
  FileControlBlock fcb = indexedFile(name, area, keyBlock.data(), ACCESS_DYNAMIC);
  fcb.FCBLockMode = LOCK_SHARED;
  EXTFH(FH_OPEN_INPUT, fcb);
  return fcb;
}

}  // namespace platform::suite
