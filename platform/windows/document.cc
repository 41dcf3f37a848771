/*
 * Implements documents and their templates. A template creates a document, then a frame whose view
 * attaches itself to that document, then fills the document either as new or from a file, and it
 * keeps track of the documents it owns. A document reads and writes its file whole, through an
 * in-memory CArchive and Serialize, asks before changes are lost, and retitles the frames of its
 * views. Closing destroys every frame that shows the document, clears its contents and removes it
 * from its template; an autoDelete document then schedules its own deletion and closes only once.
 * Closing also follows when the last view goes. Opening runs inside a DeferDeletes scope, so a
 * document closed by a failed step stays valid until the call returns.
 */
#include "platform/windows/document.h"

#include <algorithm>
#include <cctype>

#include "platform/door/io.h"
#include "platform/door/replace.h"
#include "platform/windows/app.h"
#include "platform/windows/frame.h"
#include "platform/windows/deferred_delete.h"
#include "platform/windows/resources.h"

namespace platform::windows {

// --- CDocument --------------------------------------------------------------------------------

namespace {
// 64 << 20 is 67,108,864 bytes. It is passed to readSmallFile as the limit, and any result other
// than Why::None counts as a failed open.
constexpr std::size_t kMaxDocumentBytes = std::size_t{64} << 20;  // what a document may be read whole
}  // namespace

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

WIN_BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
  .command(ID_FILE_CLOSE, &CDocument::OnFileClose)
  .command(ID_FILE_SAVE, &CDocument::OnFileSave)
  .command(ID_FILE_SAVE_AS, &CDocument::OnFileSaveAs)
WIN_END_MESSAGE_MAP()

CDocument::CDocument() = default;

// Clearing each view's back pointer first stops ~CView from calling RemoveView on this document
// while it is being destroyed. The document leaves its template only if the template still lists
// it, and documents() returns a copy, so the search is not disturbed by the removal.
CDocument::~CDocument() {
  for (CView* v : views_) v->m_pDocument = nullptr;
  if (m_pDocTemplate) {
    auto docs = m_pDocTemplate->documents();
    if (std::find(docs.begin(), docs.end(), this) != docs.end()) m_pDocTemplate->RemoveDocument(this);
  }
}

// A frame that holds several of this document's views is retitled once per view.
void CDocument::SetTitle(const std::string& title) {
  title_ = title;
  for (CView* v : views_)
    if (CFrameWnd* f = v->GetParentFrame()) f->OnUpdateFrameTitle(TRUE);
}

// Only '/' separates directories. For example, "/tmp/a.kzf" gives the title "a.kzf", and a path
// with no slash becomes the title unchanged.
void CDocument::SetPathName(const std::string& path, BOOL addToMRU) {
  path_ = path;
  size_t slash = path.find_last_of('/');
  SetTitle(slash == std::string::npos ? path : path.substr(slash + 1));
  if (addToMRU)
    if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(path);
}

// Adding a view twice does nothing, so a view is never listed twice.
void CDocument::AddView(CView* view) {
  if (std::find(views_.begin(), views_.end(), view) != views_.end()) return;
  views_.push_back(view);
  view->m_pDocument = this;
}

// A view that is not listed is ignored. The closing_ test keeps the frames that OnCloseDocument
// destroys, whose views come back here one by one, from starting the close a second time.
void CDocument::RemoveView(CView* view) {
  auto it = std::find(views_.begin(), views_.end(), view);
  if (it == views_.end()) return;
  views_.erase(it);
  view->m_pDocument = nullptr;
  // The last view gone: the document goes with it.
  if (views_.empty() && autoDelete && !closing_) OnCloseDocument();
}

// The title is left alone here; the template sets it with SetDefaultTitle before this call.
BOOL CDocument::OnNewDocument() {
  DeleteContents();
  SetModifiedFlag(FALSE);
  path_.clear();
  return TRUE;
}

// The file is read whole before anything is changed. A null or empty path, or a failed read, shows
// a message and leaves the current contents as they are. DeleteContents runs only after a
// successful read. Serialize reports no failure, so a loaded document always ends unmodified.
BOOL CDocument::OnOpenDocument(const char* path) {
  namespace door = platform::door;
  std::string bytes;
  if (!path || !*path || door::readSmallFile(path, bytes, kMaxDocumentBytes) != door::Why::None) {
    AfxMessageBox(std::string("Die Datei \"") + (path ? path : "") + "\" kann nicht ge\xC3\xB6" "ffnet werden.",
                  MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  DeleteContents();
  CArchive ar(&bytes, CArchive::load);
  Serialize(ar);
  SetModifiedFlag(FALSE);
  return TRUE;
}

// The contents are serialised into memory first and only then handed to replaceFileWith. With a
// null or empty path nothing is serialised and the save fails with a message. The modified flag is
// cleared only after the write succeeds.
BOOL CDocument::OnSaveDocument(const char* path) {
  std::string bytes;
  CArchive ar(&bytes, CArchive::store);
  if (path && *path) Serialize(ar);
  if (!path || !*path || platform::door::replaceFileWith(path, bytes) != platform::door::Why::None) {
    AfxMessageBox(std::string("Die Datei \"") + (path ? path : "") + "\" kann nicht gespeichert werden.",
                  MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }
  SetModifiedFlag(FALSE);
  return TRUE;
}

// The frames are collected first, each one once, because destroying a frame removes its views from
// views_ while the loop would still be walking it. closing_ is cleared before DeleteContents, so
// RemoveView can close the document again later only when closed_ was left false. The deletion is
// scheduled rather than done, so that callers still holding the pointer inside a DeferDeletes
// scope can use it.
void CDocument::OnCloseDocument() {
  if (closing_ || closed_) return;
  closed_ = autoDelete;  // a document that is not deleted may be opened again
  closing_ = true;
  std::vector<CFrameWnd*> frames;
  for (CView* v : views_)
    if (CFrameWnd* f = v->GetParentFrame())
      if (std::find(frames.begin(), frames.end(), f) == frames.end()) frames.push_back(f);
  for (CFrameWnd* f : frames) {
    PreCloseFrame(f);
    f->DestroyWindow();
  }
  closing_ = false;
  DeleteContents();
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
  if (autoDelete) ScheduleDelete(this);
}

// Cancel returns FALSE, which stops the close. Yes returns the result of the save, so a failed or
// cancelled save also stops it. No goes on without saving.
BOOL CDocument::SaveModified() {
  if (!IsModified()) return TRUE;
  int answer = AfxMessageBox("\xC3\x84nderungen an \"" + title_ + "\" speichern?", MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL) return FALSE;
  if (answer == IDYES) return DoFileSave();
  return TRUE;
}

// If any view of the document lives in another frame, the document survives this frame, so nothing
// is asked. A document with no views is asked like one whose views all lie in this frame.
BOOL CDocument::CanCloseFrame(CFrameWnd* frame) {
  for (CView* v : views_)
    if (v->GetParentFrame() != frame) return TRUE;
  return SaveModified();
}

// When no path is given, the file dialog starts from the current path, or from the title when
// there is no path. A cancelled dialog or a missing application returns FALSE. With replace FALSE
// the file is written without the document taking its path.
BOOL CDocument::DoSave(const char* path, BOOL replace) {
  std::string p = path ? path : "";
  if (p.empty()) {
    p = path_.empty() ? title_ : path_;
    CWinApp* app = AfxGetApp();
    if (!app || !app->DoPromptFileName(p, 0, FALSE, m_pDocTemplate)) return FALSE;
  }
  if (!OnSaveDocument(p.c_str())) return FALSE;
  if (replace) SetPathName(p);
  return TRUE;
}

// A document that has never been saved goes through Save As.
BOOL CDocument::DoFileSave() { return path_.empty() ? DoSave(nullptr) : DoSave(path_.c_str()); }

BOOL CDocument::OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) {
  return CCmdTarget::OnCmdMsg(id, code, extra, info);
}

void CDocument::OnFileClose() {
  if (!SaveModified()) return;
  OnCloseDocument();
}

void CDocument::OnFileSave() { DoFileSave(); }
void CDocument::OnFileSaveAs() { DoSave(nullptr); }

// --- templates --------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT resourceId, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
                           const CRuntimeClass* viewClass)
    : resourceId_(resourceId), docClass_(docClass), frameClass_(frameClass), viewClass_(viewClass) {}

CDocTemplate::~CDocTemplate() = default;

// The document strings stay empty when the resource is missing, and every GetDocString call then
// returns FALSE.
void CDocTemplate::LoadTemplate() {
  docStrings_ = ResourceString(resourceId_);
  menu_ = LoadMenu(resourceId_);
  loaded_ = true;
}

// The loop skips `index` newlines. For "a\nb\nc", docName (1) gives "b" and filterExt (4) returns
// FALSE. An empty field also returns FALSE, with `out` cleared.
BOOL CDocTemplate::GetDocString(std::string& out, DocStringIndex index) const {
  out.clear();
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    size_t nl = docStrings_.find('\n', start);
    if (nl == std::string::npos) return FALSE;
    start = nl + 1;
  }
  size_t end = docStrings_.find('\n', start);
  out = docStrings_.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return !out.empty();
}

// The base class only sets the back pointer; the subclasses keep their own lists.
void CDocTemplate::AddDocument(CDocument* doc) { doc->m_pDocTemplate = this; }
void CDocTemplate::RemoveDocument(CDocument*) {}

// An object that is not a CDocument is deleted at once. A created document is registered with this
// template before it has a frame.
CDocument* CDocTemplate::CreateNewDocument() {
  if (!docClass_) return nullptr;
  CObject* o = docClass_->CreateObject();
  auto* doc = dynamic_cast<CDocument*>(o);
  if (!doc) {
    delete o;
    Trace("template: the document class cannot be created");
    return nullptr;
  }
  AddDocument(doc);
  return doc;
}

// The context carries the view class and the document, so the frame's creation makes the view,
// which adds itself to the document. The frame is deleted here when LoadFrame fails.
CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other) {
  CCreateContext context;
  context.m_pNewViewClass = viewClass_;
  context.m_pCurrentDoc = doc;
  context.m_pNewDocTemplate = this;
  context.m_pCurrentFrame = other;
  CObject* o = frameClass_ ? frameClass_->CreateObject() : nullptr;
  auto* frame = dynamic_cast<CFrameWnd*>(o);
  if (!frame) {
    delete o;
    Trace("template: the frame class cannot be created");
    return nullptr;
  }
  bool child = dynamic_cast<CMDIChildWnd*>(frame) != nullptr;
  DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE | (child ? WS_CHILD : 0);
  if (!frame->LoadFrame(resourceId_, style, nullptr, &context)) {
    delete frame;
    Trace("template: the frame could not be created");
    return nullptr;
  }
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible) {
  frame->InitialUpdateFrame(doc, makeVisible);
}

// documents() returns a copy, so documents that remove themselves while closing do not disturb the
// loop.
void CDocTemplate::CloseAllDocuments(BOOL) {
  for (CDocument* d : documents()) d->OnCloseDocument();
}

// The first refusal stops the loop, and the documents after it are not asked.
BOOL CDocTemplate::SaveAllModified() {
  for (CDocument* d : documents())
    if (!d->SaveModified()) return FALSE;
  return TRUE;
}

// Only the first extension in the filter counts, without its '*'. For example, "*.kzf;*.txt"
// becomes ".kzf"; "A.KZF" then gives 2 and "a.txt" gives 1.
int CDocTemplate::MatchDocType(const std::string& path) const {
  std::string ext;
  GetDocString(ext, filterExt);
  ext = ext.substr(0, ext.find(';'));
  if (!ext.empty() && ext[0] == '*') ext.erase(0, 1);
  if (ext.empty() || path.size() < ext.size()) return 1;
  std::string tail = path.substr(path.size() - ext.size());
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  return lower(tail) == lower(ext) ? 2 : 1;
}

void CMultiDocTemplate::AddDocument(CDocument* doc) {
  CDocTemplate::AddDocument(doc);
  docs_.push_back(doc);
}

void CMultiDocTemplate::RemoveDocument(CDocument* doc) { std::erase(docs_, doc); }

// With the name "Plan" and untitled_ 0, the title is "Plan1". untitled_ grows only after
// OnNewDocument succeeds, so a failed new document's number is used again.
void CMultiDocTemplate::SetDefaultTitle(CDocument* doc) {
  std::string name;
  if (!GetDocString(name, docName)) name = "Unbenannt";
  doc->SetTitle(name + std::to_string(untitled_ + 1));
}

// Drops a new document whose frame could not be made: a document that closed itself with the
// view it had already got is deleted by that close, any other here.
void CDocTemplate::DiscardNewDocument(CDocument* doc) {
  // A closed document has already scheduled its own deletion, and deleting it here as well would
  // delete it twice.
  if (doc->isClosed()) return;
  RemoveDocument(doc);
  delete doc;
}

CDocument* CMultiDocTemplate::OpenDocumentFile(const char* path, BOOL makeVisible) {
  DeferDeletes defer;  // a failed step may close the new document: it stays valid until the end
  CDocument* doc = CreateNewDocument();
  if (!doc) return nullptr;
  CFrameWnd* frame = CreateNewFrame(doc, nullptr);
  if (!frame) {
    DiscardNewDocument(doc);
    return nullptr;
  }
  if (!path || !*path) {
    SetDefaultTitle(doc);
    if (!doc->OnNewDocument()) {
      frame->DestroyWindow();  // the document goes with its last view
      return nullptr;
    }
    ++untitled_;
  } else {
    if (!doc->OnOpenDocument(path)) {
      frame->DestroyWindow();
      return nullptr;
    }
    // The path is taken only after the read succeeded; SetPathName also adds it to the recent-file
    // list.
    doc->SetPathName(path);
  }
  InitialUpdateFrame(frame, doc, makeVisible);
  return doc;
}

std::vector<CDocument*> CSingleDocTemplate::documents() const {
  return doc_ ? std::vector<CDocument*>{doc_} : std::vector<CDocument*>{};
}

void CSingleDocTemplate::AddDocument(CDocument* doc) {
  CDocTemplate::AddDocument(doc);
  doc_ = doc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* doc) {
  if (doc_ == doc) doc_ = nullptr;
}

void CSingleDocTemplate::SetDefaultTitle(CDocument* doc) {
  std::string name;
  if (!GetDocString(name, docName)) name = "Unbenannt";
  doc->SetTitle(name);
}

// The one document and its frame are reused when they exist, and unsaved changes are asked about
// first. `created` records whether this call made the document or the frame, and only then does a
// failure destroy the frame. A reused frame and document stay as they were when loading fails.
CDocument* CSingleDocTemplate::OpenDocumentFile(const char* path, BOOL makeVisible) {
  DeferDeletes defer;
  CDocument* doc = doc_;
  CFrameWnd* frame = nullptr;
  bool created = false;
  if (doc) {
    if (!doc->SaveModified()) return nullptr;
    if (CView* v = doc->firstView()) frame = v->GetParentFrame();
  } else {
    doc = CreateNewDocument();
    if (!doc) return nullptr;
    created = true;
  }
  if (!frame) {
    frame = CreateNewFrame(doc, nullptr);
    if (!frame) {
      if (created) DiscardNewDocument(doc);
      return nullptr;
    }
    created = true;
  }
  if (!path || !*path) {
    SetDefaultTitle(doc);
    if (!doc->OnNewDocument()) {
      if (created) frame->DestroyWindow();
      return nullptr;
    }
  } else {
    if (!doc->OnOpenDocument(path)) {
      if (created) frame->DestroyWindow();
      return nullptr;
    }
    doc->SetPathName(path);
  }
  CWinApp* app = AfxGetApp();
  // The first frame made becomes the main window only when the application has none yet.
  if (created && app && !app->m_pMainWnd) app->m_pMainWnd = frame;
  InitialUpdateFrame(frame, doc, makeVisible);
  return doc;
}

}  // namespace platform::windows
