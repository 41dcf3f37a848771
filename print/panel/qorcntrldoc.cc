#include "print/panel/qorcntrldoc.h"

namespace print::panel {

IMPLEMENT_DYNCREATE(CQorCntrlDoc, CDocument)

BOOL CQorCntrlDoc::OnNewDocument() { return CDocument::OnNewDocument(); }

void CQorCntrlDoc::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // nothing to store
  } else {
    // nothing to load
  }
}

}  // namespace print::panel
