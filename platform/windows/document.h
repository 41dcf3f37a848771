// Documents and document templates.
//
// A document template ties a document class, a frame class and a view class (all dynamically
// creatable) to a resource id: the string with that id holds the document strings separated by
// "\n" (window title, document name, name for new documents, filter name, filter extension, file
// type id, file type name); the menu and accelerators with that id are the windows' own (MDI).
// CMultiDocTemplate opens one frame per document; CSingleDocTemplate keeps one document and one
// frame and reuses them.
//
// Opening: the template creates the document, the frame (LoadFrame with the template's id, which
// creates the view) and then calls OnNewDocument (no path) or OnOpenDocument(path). When that
// reports failure the new frame is destroyed again and nothing else happens; on success the path
// becomes the document's and enters the recent-file list, and the view's OnInitialUpdate runs.
//
// Saving: DoSave asks for a path (the file dialog, with the template's filter) when there is none
// or for Save As, calls OnSaveDocument and, when it succeeds, takes the path and lists it among the
// recent files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/windows/cmdtarget.h"
#include "platform/windows/menu.h"

namespace platform::windows {

class CView;
class CFrameWnd;
class CDocTemplate;
class CMenu;

// Serialisation stream of a document: the file's bytes, read whole through the door before a load,
// and written whole through it after a store (a new file that replaces the old one only complete).
class CArchive {
 public:
  enum Mode { load = 1, store = 2 };
  CArchive(std::string* bytes, Mode mode) : bytes_(bytes), mode_(mode) {}
  BOOL IsStoring() const { return mode_ == store; }
  std::string& bytes() const { return *bytes_; }

 private:
  std::string* bytes_;
  Mode mode_;
};

class CDocument : public CCmdTarget {
 public:
  DECLARE_DYNAMIC(CDocument)
  WIN_DECLARE_MESSAGE_MAP()
  CDocument();
  ~CDocument() override;

  const std::string& GetTitle() const { return title_; }
  virtual void SetTitle(const std::string& title);  // retitles the frames
  const std::string& GetPathName() const { return path_; }
  virtual void SetPathName(const std::string& path, BOOL addToMRU = TRUE);
  CDocTemplate* m_pDocTemplate = nullptr;
  BOOL IsModified() const { return modified_; }
  void SetModifiedFlag(BOOL modified = TRUE) { modified_ = modified != 0; }

  const std::vector<CView*>& views() const { return views_; }
  CView* firstView() const { return views_.empty() ? nullptr : views_.front(); }
  void AddView(CView* view);
  void RemoveView(CView* view);

  virtual BOOL OnNewDocument();
  virtual BOOL OnOpenDocument(const char* path);  // base: reads the file through Serialize
  virtual BOOL OnSaveDocument(const char* path);  // base: writes the file through Serialize
  // Destroys the frames, then the document (once: a later call does nothing).
  virtual void OnCloseDocument();
  bool isClosed() const { return closed_; }
  virtual void DeleteContents() {}
  virtual void Serialize(CArchive& ar) { (void)ar; }
  virtual BOOL SaveModified();      // asks the user when modified; TRUE to go on closing
  virtual BOOL CanCloseFrame(CFrameWnd* frame);
  virtual void PreCloseFrame(CFrameWnd* frame) { (void)frame; }
  // Save, or Save As when `path` is null or empty: asks for the path in that case.
  virtual BOOL DoSave(const char* path, BOOL replace = TRUE);
  BOOL DoFileSave();
  BOOL OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;

  void OnFileClose();
  void OnFileSave();
  void OnFileSaveAs();

  bool autoDelete = true;

 private:
  std::string title_;
  std::string path_;
  bool modified_ = false;
  bool closing_ = false;
  bool closed_ = false;
  std::vector<CView*> views_;
};

class CDocTemplate : public CCmdTarget {
 public:
  DECLARE_DYNAMIC(CDocTemplate)
  enum DocStringIndex {
    windowTitle,
    docName,
    fileNewName,
    filterName,
    filterExt,
    regFileTypeId,
    regFileTypeName,
  };
  CDocTemplate(UINT resourceId, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
               const CRuntimeClass* viewClass);
  ~CDocTemplate() override;

  // Loads the document strings, menu and accelerators from the current resource library. The
  // application calls it when the template is added.
  virtual void LoadTemplate();
  BOOL GetDocString(std::string& out, DocStringIndex index) const;
  UINT resourceId() const { return resourceId_; }
  CMenu* sharedMenu() const { return menu_.get(); }

  virtual std::vector<CDocument*> documents() const = 0;
  virtual void AddDocument(CDocument* doc);
  virtual void RemoveDocument(CDocument* doc);
  virtual CDocument* OpenDocumentFile(const char* path, BOOL makeVisible = TRUE) = 0;
  virtual void SetDefaultTitle(CDocument* doc) = 0;
  CDocument* CreateNewDocument();
  CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
  void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible = TRUE);
  void CloseAllDocuments(BOOL endSession);
  BOOL SaveAllModified();
  // How well a path fits this template's filter extension: 2 yes, 1 maybe (no extension given).
  int MatchDocType(const std::string& path) const;

 protected:
  void DiscardNewDocument(CDocument* doc);
  UINT resourceId_;
  const CRuntimeClass* docClass_;
  const CRuntimeClass* frameClass_;
  const CRuntimeClass* viewClass_;
  std::string docStrings_;
  std::unique_ptr<CMenu> menu_;
  bool loaded_ = false;
};

class CMultiDocTemplate : public CDocTemplate {
 public:
  DECLARE_DYNAMIC(CMultiDocTemplate)
  using CDocTemplate::CDocTemplate;
  std::vector<CDocument*> documents() const override { return docs_; }
  void AddDocument(CDocument* doc) override;
  void RemoveDocument(CDocument* doc) override;
  CDocument* OpenDocumentFile(const char* path, BOOL makeVisible = TRUE) override;
  void SetDefaultTitle(CDocument* doc) override;

 private:
  std::vector<CDocument*> docs_;
  int untitled_ = 0;
};

class CSingleDocTemplate : public CDocTemplate {
 public:
  DECLARE_DYNAMIC(CSingleDocTemplate)
  using CDocTemplate::CDocTemplate;
  std::vector<CDocument*> documents() const override;
  void AddDocument(CDocument* doc) override;
  void RemoveDocument(CDocument* doc) override;
  CDocument* OpenDocumentFile(const char* path, BOOL makeVisible = TRUE) override;
  void SetDefaultTitle(CDocument* doc) override;

 private:
  CDocument* doc_ = nullptr;
};

}  // namespace platform::windows
