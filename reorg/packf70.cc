// PM79B: rebuilds FM70.DAT in one step, adding nothing to the skeleton.
#include "records/cp850.h"
#include "reorg/programs.h"

namespace reorg {

const Progress::Message kPM79BMessage =
    records::cp850Field<60>(u8"Die FM70-Datei wird reorganisiert - bitte warten!");

void PM79B(Reorg& r) {
  RebuildFile fm70(kFM70);
  if (!r.KeepsGroups({&fm70})) return r.Stop();
  r.RebuildStep(fm70);
  r.Stop();
}

}  // namespace reorg
