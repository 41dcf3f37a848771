// The main lines of the four reorganisation programs, each run on a Reorg (its state, screen and
// failure stream), so that tests run them in-process; the executables enter them through
// ReorgEntry.
//
//   PR52B  packf52  FR52.DAT
//   PM79B  packf70  FM70.DAT
//   PM7XB  packacc  FM76.DAT, FM77.DAT (with the booking counters), FM78.DAT (repair), FMA1.DAT
//   PM10B  packmbr  FM01.DAT, FM00.DAT, FM02.DAT, FM03.DAT, FM04.DAT, FHM01.DAT, FHM02.DAT
#pragma once

#include "reorg/progress.h"
#include "reorg/skeleton.h"

namespace reorg {

extern const Progress::Message kPR52BMessage;
extern const Progress::Message kPM79BMessage;
extern const Progress::Message kPM7XBMessage;
extern const Progress::Message kPM10BMessage;

void PR52B(Reorg& r);
void PM79B(Reorg& r);
void PM7XB(Reorg& r);
void PM10B(Reorg& r);

}  // namespace reorg
