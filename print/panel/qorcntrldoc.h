// The control panel's document: it holds no data, reads and writes nothing. It exists because the
// panel is a single-document program whose view needs a document.
#pragma once

#include "platform/windows/afx.h"

namespace print::panel {

using namespace platform::windows;

class CQorCntrlDoc : public CDocument {
  DECLARE_DYNCREATE(CQorCntrlDoc)
 public:
  BOOL OnNewDocument() override;
  void Serialize(CArchive& ar) override;
};

}  // namespace print::panel
