// PR52B: rebuilds FR52.DAT in one step, adding nothing to the skeleton.
#include "records/cp850.h"
#include "reorg/programs.h"

namespace reorg {

const Progress::Message kPR52BMessage =
    records::cp850Field<60>(u8"Die FR52-Datei wird reorganisiert - bitte warten!");

void PR52B(Reorg& r) {
  RebuildFile fr52(kFR52);
  if (!r.KeepsGroups({&fr52})) return r.Stop();
  r.RebuildStep(fr52);
  r.Stop();
}

}  // namespace reorg
