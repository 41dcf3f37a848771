// The demo installation's files for the four reorganisation programs: FR52.DAT (packf52), FM70.DAT
// (packf70), FM76/FM77/FM78/FMA1.DAT (packacc) and FM00-FM04, FHM01 and FHM02.DAT (packmbr), a few
// records each, with the record lengths and keys that the programs expect.
//
// The records lie out of key order, so that a rebuild visibly sorts them, and a few carry what the
// programs repair: a member's birth date with the century "00" (packmbr sets "19"), an FM02 amount
// of blanks (packed zero), an FM78 number of blanks ("000"), and the clients' last booking numbers
// in FM76 at zero (packacc sets them from FM77).
//
//   for (const auto& f : demo::rebuildFiles()) writeRecordFile(dir + "/" + f.name, f.recordLength, f.keys, f.records);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/keydef.h"

namespace demo {

struct DemoFile {
  std::string name;
  std::size_t recordLength;
  platform::files::KeyDefs keys;  // prime key first
  std::vector<std::vector<std::uint8_t>> records;  // in stored order
};

std::vector<DemoFile> rebuildFiles();

}  // namespace demo
