// The toolbar of a preview window: an ordinary toolbar with the zoom box (control 5598) that the
// preview frame places in a widened separator.
#pragma once

#include "platform/windows/afx.h"

namespace print::preview {

using namespace platform::windows;

class COwnToolBar : public CToolBar {
  DECLARE_DYNAMIC(COwnToolBar)
 public:
  CComboBox m_zoomCombo;
};

}  // namespace print::preview
