// What the reorganisation programs' tests reach inside a Reorg: the start and end of a run that
// ReorgEntry does for the programs, and the fields that tests look at. The programs themselves
// only call the Reorg's procedures; only tests and their support (reorg/test_support.h) include it.
//
//   TestRun run("packf52");
//   PR52B(run.reorg());
//   EXPECT_EQ(ReorgPeer(run.reorg()).ErrorFlag(), 'J');
#pragma once

#include "reorg/progress.h"
#include "reorg/skeleton.h"

namespace reorg {

class ReorgPeer {
 public:
  explicit ReorgPeer(Reorg& reorg) : r_(reorg) {}

  // --- procedures -------------------------------------------------------------------------------
  void ShowMessage() { r_.ShowMessage(); }
  int EndInterrupted() { return r_.EndInterrupted(); }

  // --- fields -----------------------------------------------------------------------------------
  char ErrorFlag() const { return r_.fields_.ErrorFlag; }
  const Progress& progress() const { return r_.fields_.progress; }

 private:
  Reorg& r_;
};

}  // namespace reorg
