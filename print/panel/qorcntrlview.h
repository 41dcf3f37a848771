// A plain view of the panel's document. No template names it (the panel shows CMainView); it is
// kept as a creatable class and draws nothing.
#pragma once

#include "platform/windows/afx.h"

namespace print::panel {

using namespace platform::windows;

class CQorCntrlView : public CView {
  DECLARE_DYNCREATE(CQorCntrlView)
 public:
  void OnDraw() override {}
};

}  // namespace print::panel
