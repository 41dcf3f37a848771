// The document of a preview window. It holds no data: the engine keeps the print job. It titles
// new preview windows "Vorschaufenster" and passes every open and save that the class library
// routes to it on to the engine through its first view.
//
// Opening by the class library (command line, Open, recent file) hands the path to the engine
// with the new view's window and then reports failure, so the class library removes the new
// window again; the engine opens its own titled window for the job. Saving (Save, Save As) asks
// the engine to write the job and reports what the engine answers: a failed save shows a message,
// keeps the old path and adds no recent file.
#pragma once

#include <string>

#include "platform/windows/afx.h"

namespace print::preview {

using namespace platform::windows;

class CPrevView;

class CPrevDoc : public CDocument {
  DECLARE_DYNCREATE(CPrevDoc)
  WIN_DECLARE_MESSAGE_MAP()
 public:
  CPrevDoc();
  ~CPrevDoc() override;

  void Serialize(CArchive& ar) override;
  void AssertValid() const override { CDocument::AssertValid(); }
  std::string Dump() const override { return CDocument::Dump(); }
  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(const char* path) override;
  BOOL OnSaveDocument(const char* path) override;

 private:
  CPrevView* firstPreviewView() const;
};

}  // namespace print::preview
