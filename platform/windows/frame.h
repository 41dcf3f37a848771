// Frames and views.
//
// CFrameWnd is a top-level window with a menu bar, accelerators, an icon, a title, control bars
// and one active view. CMDIFrameWnd holds MDI child windows (CMDIChildWnd), each with its own view;
// while a child is active the main window shows the child's menu (the document template's). A
// frame loads its resource set with LoadFrame: the string of that id (title; for child frames the
// document strings), the menu (required for a main frame), the accelerators and the icon.
//
// Command routing. A frame's OnCmdMsg offers a command, or an update request, in this order to the
// active view (which offers it to its document after itself), the active MDI child frame (for an
// MDI main frame), the frame itself and the application; the first handler takes it:
//
//     active view -> document -> child frame -> main frame -> application
//
// Update handlers run when a menu opens (OnInitMenuPopup, or UpdateMenu for tests) and, for the
// toolbars, in the application's idle time; a command that no one handles is greyed.
//
// Views: CView belongs to one document and one frame; CFormView is a view made from a dialog
// template of the resource library (its controls become children of the view).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/windows/bars.h"
#include "platform/windows/wnd.h"

namespace platform::windows {

class CDocument;
class CDocTemplate;
class CView;
class CMDIChildWnd;

// What a frame needs to create its view (passed through CREATESTRUCT::lpCreateParams).
struct CCreateContext {
  const CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

class CFrameWnd : public CWnd {
 public:
  DECLARE_DYNCREATE(CFrameWnd)
  WIN_DECLARE_MESSAGE_MAP()
  CFrameWnd();

  // Loads the resource set `resourceId` and creates the window. FALSE when the menu of a main
  // frame is missing, or when WM_CREATE fails.
  virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* parent = nullptr, CCreateContext* context = nullptr);
  BOOL Create(const std::string& title, DWORD style, CWnd* parent = nullptr, CMenu* menu = nullptr,
              CCreateContext* context = nullptr);

  CMenu* GetMenu() const override { return menu_.get(); }
  const AcceleratorTable& accelerators() const { return accel_; }
  HICON icon() const { return icon_; }
  UINT resourceId() const { return resourceId_; }

  virtual CView* GetActiveView() const { return activeView_; }
  void SetActiveView(CView* view, BOOL notify = TRUE);
  CDocument* GetActiveDocument() const;
  std::vector<CControlBar*> controlBars() const;
  // Docking is not modelled: a bar stays on the side it was created on.
  void EnableDocking(DWORD style) { (void)style; }
  void DockControlBar(CControlBar* bar) { (void)bar; }
  virtual void ActivateFrame(int cmdShow = -1);
  virtual void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);
  virtual void OnUpdateFrameTitle(BOOL addToTitle);
  void SetTitle(const std::string& t) { title_ = t; }

  // Routing and updates. OnCmdMsg is the whole route from this frame (for an MDI child: its
  // view, document and itself, then the main frame and the application); OwnRoute is the frame's
  // part of it: its active view (and document), then the frame's own map.
  BOOL OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;
  BOOL OwnRoute(UINT id, int code, void* extra, CmdHandlerInfo* info);
  // Runs the update handlers for every item of `popup` (greying items without a handler); done
  // when a menu opens. Pop-ups inside are updated when they open themselves.
  void UpdateMenu(CMenu* popup);
  // The idle update of the toolbars (and of the active child's).
  virtual void OnIdleUpdateCmdUI();
  // Sends the command as a menu or accelerator would: WM_COMMAND (id, code 0) to this frame.
  void SendCommand(UINT id) { SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0); }
  // The accelerator of this frame (or of the active child) for a key, or 0.
  UINT TranslateAccelerator(UINT key, bool ctrl, bool shift, bool alt) const;

 protected:
  int OnCreate(CREATESTRUCT* cs);
  virtual BOOL OnCreateClient(CREATESTRUCT* cs, CCreateContext* context);
  CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);
  void OnClose();
  void OnDestroy();
  LRESULT OnInitMenuPopupMsg(WPARAM wParam, LPARAM lParam);
  LRESULT OnCloseMsg(WPARAM, LPARAM) { OnClose(); return 0; }
  LRESULT OnDestroyMsg(WPARAM, LPARAM) { OnDestroy(); return 0; }
  bool loadResources(UINT resourceId, bool needMenu);

  std::unique_ptr<CMenu> menu_;
  AcceleratorTable accel_;
  HICON icon_ = 0;
  UINT resourceId_ = 0;
  std::string title_;
  CView* activeView_ = nullptr;
  bool addToTitle_ = false;
};

class CMDIFrameWnd : public CFrameWnd {
 public:
  DECLARE_DYNAMIC(CMDIFrameWnd)
  WIN_DECLARE_MESSAGE_MAP()

  // The menu bar shown now: the active child's menu when a child is active, else the frame's own.
  CMenu* GetMenu() const override;
  CMenu* mainMenu() const { return menu_.get(); }
  CWnd* mdiClient() const;  // the window that holds the children
  HWND m_hWndMDIClient = 0;
  CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
  // Makes `child` the active child (null: none is active) and gives its view the keyboard focus.
  // One child at a time is maximised: while the active child is maximised, the child that becomes
  // active takes its place maximised (and it is restored).
  void MDIActivate(CWnd* child);
  // Activates the next child after the active one in the window list that is not minimised, or
  // with `previous` the one before it (Strg+F6, Strg+Tab; with Umschalt backwards).
  void MDINext(BOOL previous = FALSE);
  std::vector<CMDIChildWnd*> children() const;
  CView* GetActiveView() const override;
  BOOL OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;
  void OnIdleUpdateCmdUI() override;
  // The title is "<frame title> - <active document>"; while the active child is maximised only the
  // frame's title, as the window system then adds " - [<child>]" itself.
  void OnUpdateFrameTitle(BOOL addToTitle) override;

  // Arranging the children that are not minimised in the MDI client (see MDICascade, MDITile),
  // from the Fenster menu: Überlappend (ID_WINDOW_CASCADE), Nebeneinander (ID_WINDOW_TILE_HORZ:
  // rows), ID_WINDOW_TILE_VERT (columns). A maximised child is restored first. The commands are
  // enabled while there are children. A child's least size and whole size are its answer to
  // WM_GETMINMAXINFO (ptMinTrackSize, ptWholeSize).
  //
  // Cascade: overlapping from the top left corner, each 24 pixels further, two thirds of the client
  // in size but no smaller than a child's whole size, as far as the client allows; the active child
  // ends on top.
  void MDICascade();
  // Tile: a grid of cells filling the client, in lines (rows, or columns) whose last ones hold one
  // more child where the children do not divide evenly. Of the grids whose cells hold a child at
  // its whole size, the one nearest to a square grid; where none does, of those whose cells hold
  // its least size; where none does either, the grid of as many least-sized cells as fit takes the
  // active child and those active last before it, and the others are cascaded at their least size
  // over the grid from the client's top left corner.
  void MDITile(BOOL horizontal = TRUE);

  // The window list: the pop-up of the menu bar that holds the arranging commands lists the
  // children, "&1 <title>" to "&9 <title>" (commands kFirstChildCommand and on), after a separator,
  // the active one checked; choosing one activates it (and restores it when minimised). The list
  // is made anew whenever the pop-up opens.
  static constexpr UINT kFirstChildCommand = 0xFF00;
  static constexpr int kListedChildren = 9;

 protected:
  BOOL OnCreateClient(CREATESTRUCT* cs, CCreateContext* context) override;
  // After the active child changed, or none is active any longer (MDIGetActive() null).
  virtual void OnActiveChildChanged() {}
  void OnWindowCascade() { MDICascade(); }
  void OnWindowTileHorz() { MDITile(TRUE); }
  void OnWindowTileVert() { MDITile(FALSE); }
  void OnUpdateMDIWindowCmd(CCmdUI* ui);
  void OnWindowListChoice(UINT id);
  void OnUpdateWindowList(CCmdUI* ui);
  LRESULT OnInitMenuPopupMdi(WPARAM wParam, LPARAM lParam);

 private:
  friend class CMDIChildWnd;
  // The child that becomes active when `leaving` is minimised, hidden or closed: the one that was
  // active last before it among those that are shown and not minimised; null when there is none.
  CMDIChildWnd* nextToActivate(const CMDIChildWnd* leaving) const;
  // `child` (the active one) is minimised, hidden or about to go: the next one becomes active, or
  // none; a maximised child that closes hands its state on.
  void activeChildLeaves(CMDIChildWnd* child, bool wasMaximized);
  // Activates the next child after `leaving` (or none), maximised where the one leaving was; the
  // child it activated.
  CMDIChildWnd* handOn(const CMDIChildWnd* leaving, bool wasMaximized);
  // The children that the Fenster menu lists, in its order: those shown.
  std::vector<CMDIChildWnd*> listedChildren() const;
  void fillWindowList(CMenu* popup) const;
  HWND active_ = 0;
  std::vector<HWND> activeOrder_;  // children in the order they were last active, the latest last
};

class CMDIChildWnd : public CFrameWnd {
 public:
  DECLARE_DYNCREATE(CMDIChildWnd)
  WIN_DECLARE_MESSAGE_MAP()

  BOOL LoadFrame(UINT resourceId, DWORD style = WS_CHILD | WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                 CWnd* parent = nullptr, CCreateContext* context = nullptr) override;
  CMDIFrameWnd* GetMDIFrame() const;
  void MDIActivate();
  // The menu that the main window shows while this child is active (the template's).
  CMenu* sharedMenu() const { return sharedMenu_; }
  // Shows and activates the child; by default maximised while the active child is maximised.
  void ActivateFrame(int cmdShow = -1) override;
  void OnUpdateFrameTitle(BOOL addToTitle) override;
  // A child maximised restores the one that was; the active child minimised hands the activation
  // on (see CMDIFrameWnd::MDIActivate); the main window's title follows.
  void OnShowStateChanged() override;
  BOOL DestroyWindow() override;
  BOOL OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // The place that the program or the user last gave the child while it was neither minimised nor
  // maximised. When the MDI client becomes smaller, it squeezes the child inside (FitChild); when
  // it grows again, the child gets this place back as far as the client has room.
  RECT homeRect() const;
  void FitChild(const RECT& area);

 private:
  CMenu* sharedMenu_ = nullptr;
  RECT home_;
  bool hasHome_ = false;
  int fitting_ = 0;  // inside FitChild: the new place is no home
  bool destroying_ = false;
};

class CView : public CWnd {
 public:
  DECLARE_DYNAMIC(CView)
  WIN_DECLARE_MESSAGE_MAP()
  CView();
  ~CView() override;

  CDocument* GetDocument() const { return m_pDocument; }
  CDocument* m_pDocument = nullptr;
  virtual void OnInitialUpdate();
  virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
  virtual void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView);
  virtual void OnDraw() {}
  BOOL OnCmdMsg(UINT id, int code, void* extra, CmdHandlerInfo* info) override;

 protected:
  int OnCreate(CREATESTRUCT* cs);
  void PostNcDestroy() override;  // leaves the document
};

// A view made from dialog template `templateId` of the current resource library.
// When it gets the focus it hands it to its first control with WS_TABSTOP, as a dialog does.
class CFormView : public CView {
 public:
  DECLARE_DYNAMIC(CFormView)
  WIN_DECLARE_MESSAGE_MAP()
  explicit CFormView(UINT templateId) : templateId_(templateId) {}
  UINT templateId() const { return templateId_; }
  BOOL CreateEx(const char* className, const std::string& text, DWORD style, const RECT& rect,
                CWnd* parent, UINT id, void* createParams = nullptr) override;

 protected:
  LRESULT OnSetFocusMsg(WPARAM, LPARAM);

 private:
  UINT templateId_;
};

}  // namespace platform::windows
