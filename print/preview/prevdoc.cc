#include "print/preview/prevdoc.h"

#include "print/preview/openkzf.h"
#include "print/preview/prevview.h"
#include "print/preview/qorctl2.h"

namespace print::preview {

IMPLEMENT_DYNCREATE(CPrevDoc, CDocument)

WIN_BEGIN_MESSAGE_MAP(CPrevDoc, CDocument)
WIN_END_MESSAGE_MAP()

CPrevDoc::CPrevDoc() = default;
CPrevDoc::~CPrevDoc() = default;

void CPrevDoc::Serialize(CArchive& ar) {
  // The job lives in the engine; nothing is written or read here.
  (void)ar.IsStoring();
}

CPrevView* CPrevDoc::firstPreviewView() const {
  return dynamic_cast<CPrevView*>(firstView());
}

BOOL CPrevDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  SetTitle(kNewPreviewName);
  return TRUE;
}

BOOL CPrevDoc::OnOpenDocument(const char* path) {
  if (!path || !*path) return CDocument::OnOpenDocument(path);
  CPrevView* view = firstPreviewView();
  if (!view || !view->m_hWnd) {
    Trace("preview document: no view to hand the job to");
    return FALSE;
  }
  COpenKzf kzf;
  kzf.LoadJobFile(view->m_hWnd, path);
  return FALSE;  // the engine opens its own window for the job
}

// The engine tells the user itself why a save failed; the document then keeps its title and path
// and the recent files stay as they were. Only a save that never reached the engine is reported
// here.
BOOL CPrevDoc::OnSaveDocument(const char* path) {
  CPrevView* view = firstPreviewView();
  if (!view || !view->m_hWnd) {
    ReportJobNotSaved(path ? path : "");
    return FALSE;
  }
  return view->SaveJob(path ? path : "") ? TRUE : FALSE;
}

}  // namespace print::preview
