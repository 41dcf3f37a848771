// The window class library's core on a small test application (test_app.h), headless.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/windows/afx.h"
#include "platform/windows/test_app.h"

namespace platform::windows {
namespace {

using namespace testing;

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = TempFolder("core");
    config = folder + "/config";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    resources = WriteTestResources(folder);
    trail.clear();
  }
  void TearDown() override {
    if (app && app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
    if (app) app->ExitInstance();
    FlushDeferredDeletes();
    app.reset();
    std::filesystem::remove_all(folder);
    unsetenv("XDG_CONFIG_HOME");
  }
  TestMainFrame* start(std::vector<std::string> args = {}) {
    app = std::make_unique<TestApp>();
    app->resources = resources;
    app->m_argv = std::move(args);
    EXPECT_TRUE(app->InitInstance());
    return dynamic_cast<TestMainFrame*>(app->m_pMainWnd);
  }
  CDocument* newDoc() { return app->docTemplates().front()->OpenDocumentFile(nullptr); }
  static TestChild* childOf(CDocument* d) { return dynamic_cast<TestChild*>(d->firstView()->GetParentFrame()); }

  std::string folder, config, resources;
  std::unique_ptr<TestApp> app;
};

TEST_F(AppTest, CommandsRouteViewDocumentChildMainApplication) {
  TestMainFrame* main = start();
  ASSERT_NE(main, nullptr);
  newDoc();
  // Every level notes kCmdTrace and lets it go on: the whole route in order.
  user::chooseMenuCommand(*main, kCmdTrace);
  EXPECT_EQ(trail, (std::vector<std::string>{"view", "doc", "child", "main", "app"}));
  trail.clear();
  // Each level is reached on its own, and the first handler takes a command.
  for (UINT id : {kCmdViewOnly, kCmdDocOnly, kCmdChildOnly, kCmdMainOnly, kCmdAppOnly, kCmdEveryone})
    user::chooseMenuCommand(*main, id);
  EXPECT_EQ(trail, (std::vector<std::string>{"view:2001", "doc:2002", "child:2003", "main:2004", "app:2005",
                                             "view:2006"}));
  // Without an active child the main frame and the application remain.
  main->MDIActivate(nullptr);
  trail.clear();
  user::chooseMenuCommand(*main, kCmdTrace);
  EXPECT_EQ(trail, (std::vector<std::string>{"main", "app"}));
}

TEST_F(AppTest, CommandsSentToAChildFrameOrViewTakeTheirPartOfTheRoute) {
  TestMainFrame* main = start();
  CDocument* d = newDoc();
  TestChild* child = childOf(d);
  child->SendCommand(kCmdTrace);
  EXPECT_EQ(trail, (std::vector<std::string>{"view", "doc", "child", "main", "app"}));
  trail.clear();
  d->firstView()->SendMessage(WM_COMMAND, kCmdTrace, 0);
  EXPECT_EQ(trail, (std::vector<std::string>{"view", "doc"}));
  (void)main;
}

TEST_F(AppTest, MenuUpdateGreysCommandsWithoutHandlerAndRunsUpdateHandlers) {
  TestMainFrame* main = start();
  CMenu* mainMenu = main->GetMenu();
  user::openMenu(*main, 1);
  CMenu* test = mainMenu->GetSubMenu(1);
  EXPECT_EQ(test->GetMenuState(kCmdMainOnly, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_EQ(test->GetMenuState(kCmdAppOnly, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_NE(test->GetMenuState(kCmdNobody, MF_BYCOMMAND) & MF_GRAYED, 0u);

  newDoc();
  CMenu* childMenu = main->GetMenu();
  ASSERT_NE(childMenu, mainMenu);  // the active child's menu is shown
  user::openMenu(*main, 1);
  CMenu* pop = childMenu->GetSubMenu(1);
  for (UINT id : {kCmdViewOnly, kCmdDocOnly, kCmdChildOnly, kCmdMainOnly, kCmdAppOnly})
    EXPECT_EQ(pop->GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED, 0u) << id;
  EXPECT_NE(pop->GetMenuState(kCmdNobody, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_NE(pop->GetMenuState(kCmdUpdateOff, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_NE(pop->GetMenuState(kCmdChecked, MF_BYCOMMAND) & MF_CHECKED, 0u);
  // A command that its update handler disables is not carried out, and silently: a key pressed
  // while its command is greyed is everyday use, nothing to write on stderr.
  ::testing::internal::CaptureStderr();
  user::chooseMenuCommand(*main, kCmdUpdateOff);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(trail.empty());
}

TEST_F(AppTest, IdleUpdatesToolbarButtonsAndKeepsIndeterminate) {
  TestMainFrame* main = start();
  TestChild* child = childOf(newDoc());
  CToolBar& bar = child->m_toolBar;
  app->OnIdle(0);
  EXPECT_TRUE(bar.GetState(kCmdViewOnly) & TBSTATE_ENABLED);
  EXPECT_FALSE(bar.GetState(kCmdNobody) & TBSTATE_ENABLED);  // no handler: greyed
  EXPECT_TRUE(bar.GetState(kCmdDocOnly) & TBSTATE_INDETERMINATE);
  EXPECT_FALSE(user::clickToolbarButton(&bar, kCmdDocOnly));  // indeterminate: not clickable
  EXPECT_TRUE(user::clickToolbarButton(&bar, kCmdViewOnly));
  EXPECT_EQ(trail, std::vector<std::string>{"view:2001"});
  // The combo box sits in the widened separator that keeps the command id.
  int index = bar.CommandToIndex(kZoomComboId);
  EXPECT_EQ(bar.GetButtonStyle(index), TBBS_SEPARATOR);
  RECT sep, combo;
  bar.GetItemRect(index, &sep);
  child->m_zoom.GetWindowRect(&combo);
  EXPECT_EQ(combo.left, sep.left);
  EXPECT_EQ(sep.Width(), 80);
  EXPECT_EQ(combo.bottom, sep.bottom + 198);
  (void)main;
}

// The frame sees its toolbar's children's notifications (as a preview frame sees its zoom box's).
TEST_F(AppTest, AComboInTheToolbarNotifiesTheFrameOnlyOnUserAction) {
  start();
  TestChild* child = childOf(newDoc());
  EXPECT_TRUE(user::selectCombo(&child->m_zoom, 2));
  EXPECT_EQ(trail, std::vector<std::string>{"combo:2"});
  child->m_zoom.SetCurSel(1);  // from code: no notification
  EXPECT_EQ(child->m_zoom.GetCurSel(), 1);
  EXPECT_EQ(trail.size(), 1u);
}

TEST_F(AppTest, MessagesPassWindowProcOnCommandMapDefaultInThisOrder) {
  TestMainFrame* main = start();
  main->log.clear();
  EXPECT_EQ(main->SendMessage(WM_USER + 5, 99), 99);  // taken in the window procedure
  EXPECT_EQ(main->log, std::vector<std::string>{"proc:1029"});
  main->log.clear();
  EXPECT_EQ(main->SendMessage(WM_USER + 5, 1), 55);  // the map
  EXPECT_EQ(main->log, (std::vector<std::string>{"proc:1029", "map:1"}));
  main->log.clear();
  main->SendMessage(WM_USER + 6);  // nobody: default processing
  EXPECT_EQ(main->log, (std::vector<std::string>{"proc:1030", "default:1030"}));
  main->log.clear();
  main->SendMessage(WM_COMMAND, MAKEWPARAM(2999, 0), 0);  // OnCommand takes it before routing
  EXPECT_EQ(main->log, (std::vector<std::string>{"proc:273", "command:2999"}));
  // The notification code travels in the high half: code 5 does not match a menu command.
  main->SendMessage(WM_COMMAND, MAKEWPARAM(kCmdMainOnly, 5), 0);
  EXPECT_TRUE(trail.empty());
  main->SendMessage(WM_COMMAND, MAKEWPARAM(kCmdMainOnly, 0), 0);
  EXPECT_EQ(trail, std::vector<std::string>{"main:2004"});
}

TEST_F(AppTest, PostedMessagesWaitForThePumpAndHandlesAreIssued) {
  TestMainFrame* main = start();
  HWND h = main->m_hWnd;
  EXPECT_NE(h, 0u);
  EXPECT_EQ(CWnd::FromHandle(h), main);
  main->log.clear();
  EXPECT_TRUE(PostMessage(h, WM_USER + 5, 7, 0));
  EXPECT_TRUE(main->log.empty());
  PumpMessages();
  EXPECT_EQ(main->log, (std::vector<std::string>{"proc:1029", "map:7"}));
  EXPECT_FALSE(PostMessage(0x7FFFFFFF, WM_USER, 0, 0));
  EXPECT_EQ(SendMessage(0x7FFFFFFF, WM_USER, 0, 0), 0);
}

TEST_F(AppTest, CopyDataArrivesInProcessWithValueLengthAndData) {
  TestMainFrame* main = start();
  char data[] = "hello";
  COPYDATASTRUCT cds{42, 5, data};
  EXPECT_EQ(SendMessage(main->m_hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), TRUE);
  EXPECT_EQ(main->copied, "42:5:hello");
}

TEST_F(AppTest, DroppedFilesAreCountedAndCut) {
  TestMainFrame* main = start();
  user::dropFiles(*main, {"/a/one.kzf", "/b/a-very-long-name.kzf"});
  EXPECT_EQ(main->dropped, (std::vector<std::string>{"/a/one.kzf", "/b/a-very-long-"}));  // 15 + terminator
  EXPECT_EQ(openDrops(), 0);
}

TEST_F(AppTest, SystemMenuPerWindowAndCloseThroughTheDocument) {
  TestMainFrame* main = start();
  CDocument* d1 = newDoc();
  CDocument* d2 = newDoc();
  TestChild* c1 = childOf(d1);
  TestChild* c2 = childOf(d2);
  EXPECT_EQ(main->children().size(), 2u);
  EXPECT_EQ(main->MDIGetActive(), c2);
  c1->GetSystemMenu(FALSE)->EnableMenuItem(SC_CLOSE, MF_GRAYED | MF_DISABLED);
  EXPECT_FALSE(c1->systemCommandEnabled(SC_CLOSE));
  EXPECT_TRUE(c2->systemCommandEnabled(SC_CLOSE));
  main->GetSystemMenu(FALSE)->EnableMenuItem(SC_MAXIMIZE, MF_GRAYED);
  EXPECT_FALSE(main->systemCommandEnabled(SC_MAXIMIZE));
  EXPECT_TRUE(main->systemCommandEnabled(SC_MINIMIZE));

  user::closeBox(*c1);  // greyed: nothing happens
  EXPECT_EQ(main->children().size(), 2u);
  user::maximizeBox(*c2);
  EXPECT_TRUE(c2->IsZoomed());
  user::minimizeBox(*c2);
  EXPECT_TRUE(c2->IsIconic());
  user::restoreBox(*c2);
  EXPECT_FALSE(c2->IsIconic() || c2->IsZoomed());
  user::closeBox(*c2);  // closes the frame and its document
  FlushDeferredDeletes();
  EXPECT_EQ(main->children().size(), 1u);
  EXPECT_EQ(app->docTemplates().front()->documents().size(), 1u);
  EXPECT_EQ(main->MDIGetActive(), c1);  // the other child becomes active
}

// The main window closed as the window manager closes it (the close box, Alt+F4: WM_SYSCOMMAND
// SC_CLOSE) with two documents open: each is closed and deleted once, the loop ends with 0 and
// the profile is written.
TEST_F(AppTest, ClosingTheMainWindowClosesEveryDocumentOnce) {
  TestMainFrame* main = start();
  app->AddToRecentFileList("/srv/jobs/a.tst");
  newDoc();
  newDoc();
  TestDoc::deleted = 0;
  user::closeBox(*main);
  FlushDeferredDeletes();
  EXPECT_EQ(TestDoc::deleted, 2);
  EXPECT_EQ(app->m_pMainWnd, nullptr);
  EXPECT_TRUE(app->docTemplates().front()->documents().empty());
  int code = -1;
  EXPECT_TRUE(quitPosted(&code));
  EXPECT_EQ(code, 0);
  clearQuit();
  EXPECT_EQ(app->ExitInstance(), 0);
  std::ifstream ini(app->profilePath());
  std::stringstream text;
  text << ini.rdbuf();
  EXPECT_NE(text.str().find("File1=/srv/jobs/a.tst"), std::string::npos) << text.str();
}

// A child frame whose creation fails after its view was made, and one whose form is missing: the
// template leaves no window and no document, frees each object once and leaks nothing.
class FailingChild : public CMDIChildWnd {
  DECLARE_DYNCREATE(FailingChild)
  WIN_DECLARE_MESSAGE_MAP()
 public:
  int OnCreate(CREATESTRUCT* cs) {
    if (CMDIChildWnd::OnCreate(cs) == -1) return -1;
    return -1;
  }
};
IMPLEMENT_DYNCREATE(FailingChild, CMDIChildWnd)
WIN_BEGIN_MESSAGE_MAP(FailingChild, CMDIChildWnd)
  .onCreate(&FailingChild::OnCreate)
WIN_END_MESSAGE_MAP()

class FormlessView : public CFormView {
  DECLARE_DYNCREATE(FormlessView)
 public:
  FormlessView() : CFormView(999) {}
};
IMPLEMENT_DYNCREATE(FormlessView, CFormView)

TEST_F(AppTest, AFrameWhoseCreationFailsIsFreedOnceWithItsDocument) {
  TestMainFrame* main = start();
  struct Case {
    const CRuntimeClass* frame;
    const CRuntimeClass* view;
  };
  for (Case c : {Case{RUNTIME_CLASS(FailingChild), RUNTIME_CLASS(TestView)},
                 Case{RUNTIME_CLASS(TestChild), RUNTIME_CLASS(FormlessView)}}) {
    auto* t = new CMultiDocTemplate(kTemplateId, RUNTIME_CLASS(TestDoc), c.frame, c.view);
    app->AddDocTemplate(t);
    size_t windows = AllWindows().size();
    TestDoc::deleted = 0;
    EXPECT_EQ(t->OpenDocumentFile(nullptr), nullptr);
    FlushDeferredDeletes();
    EXPECT_EQ(TestDoc::deleted, 1);
    EXPECT_TRUE(t->documents().empty());
    EXPECT_TRUE(main->children().empty());
    EXPECT_EQ(AllWindows().size(), windows);
  }
}

// The one rule: a creation that fails never deletes the object, also for objects that delete
// themselves once their window is gone.
TEST(Creation, AFailedCreationLeavesTheObjectToItsMaker) {
  class Refusing : public CFrameWnd {
   public:
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
      if (msg == WM_CREATE) return -1;
      return CFrameWnd::WindowProc(msg, w, l);
    }
  };
  auto* frame = new Refusing;
  EXPECT_FALSE(frame->Create("x", WS_OVERLAPPEDWINDOW));
  FlushDeferredDeletes();
  EXPECT_EQ(frame->m_hWnd, 0u);
  delete frame;  // the maker's: ASan would report a second delete or a leak
}

TEST_F(AppTest, CascadeAndTileArrangeTheChildrenInTheClientArea) {
  TestMainFrame* main = start();
  user::resized(*main->mdiClient(), 900, 600);
  CDocument* d1 = newDoc();
  newDoc();
  CDocument* d3 = newDoc();
  childOf(d3)->ShowWindow(SW_SHOWMAXIMIZED);
  childOf(d1)->MDIActivate();
  auto rectOf = [&](CDocument* d) {
    RECT r;
    childOf(d)->GetWindowRect(&r);
    return r;
  };
  user::openMenu(*main, 2);
  CMenu* window = main->GetMenu()->GetSubMenu(2);
  EXPECT_EQ(window->GetMenuState(ID_WINDOW_CASCADE, MF_BYCOMMAND) & MF_GRAYED, 0u);
  EXPECT_EQ(window->GetMenuState(ID_WINDOW_TILE_HORZ, MF_BYCOMMAND) & MF_GRAYED, 0u);

  user::chooseMenuCommand(*main, ID_WINDOW_CASCADE);
  EXPECT_FALSE(childOf(d3)->IsZoomed());
  EXPECT_EQ(rectOf(d3), (RECT{24, 24, 624, 424}));  // two thirds of the client, one step apart
  EXPECT_EQ(rectOf(d1), (RECT{48, 48, 648, 448}));  // the active child last, on top
  EXPECT_EQ(main->MDIGetActive(), childOf(d1));

  user::chooseMenuCommand(*main, ID_WINDOW_TILE_HORZ);  // three: one above, two below
  EXPECT_EQ(rectOf(d1), (RECT{0, 0, 900, 300}));
  EXPECT_EQ(rectOf(d3), (RECT{450, 300, 900, 600}));
}

// Arranged children are no smaller than they need to show all their parts (WM_GETMINMAXINFO),
// where the client has room: wider cascaded children, tiled rows of fewer children.
TEST_F(AppTest, ArrangingGivesEachChildTheSizeItNeedsWhereTheClientHasRoom) {
  TestMainFrame* main = start();
  user::resized(*main->mdiClient(), 900, 600);
  std::vector<TestChild*> kids;
  for (int i = 0; i < 3; ++i) {
    kids.push_back(childOf(newDoc()));
    kids.back()->leastSize = POINT{650, 100};
  }
  auto rectOf = [](CWnd* w) {
    RECT r;
    w->GetWindowRect(&r);
    return r;
  };
  main->MDICascade();
  EXPECT_EQ(rectOf(kids[0]), (RECT{0, 0, 650, 400}));
  EXPECT_EQ(rectOf(kids[2]), (RECT{48, 48, 698, 448}));
  main->MDITile(TRUE);  // one child a row: two side by side would be 450 wide
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rectOf(kids[static_cast<size_t>(i)]), (RECT{0, 200 * i, 900, 200 * i + 200}));
  main->MDITile(FALSE);  // one column
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rectOf(kids[static_cast<size_t>(i)]), (RECT{0, 200 * i, 900, 200 * i + 200}));

  user::resized(*main->mdiClient(), 500, 400);  // too small for what they need: the client is the limit
  main->MDICascade();
  for (TestChild* c : kids) EXPECT_EQ(rectOf(c), (RECT{0, 0, 500, 266}));
}

// One child at a time is maximised: a child opened or activated while the active one is
// maximised takes its place maximised; the main title then names only the frame (the window
// system adds the child's name).
TEST_F(AppTest, AMaximisedChildHandsItsStateToTheNextActiveChild) {
  TestMainFrame* main = start();
  CDocument* d1 = newDoc();
  CDocument* d2 = newDoc();
  auto zoomed = [&] {
    int n = 0;
    for (CMDIChildWnd* c : main->children()) n += c->IsZoomed() ? 1 : 0;
    return n;
  };
  user::maximizeBox(*childOf(d2));
  EXPECT_EQ(main->GetWindowText(), "Testprogramm");
  CDocument* d3 = newDoc();
  EXPECT_TRUE(childOf(d3)->IsZoomed());
  EXPECT_FALSE(childOf(d2)->IsZoomed());
  EXPECT_EQ(zoomed(), 1);
  EXPECT_EQ(main->GetWindowText(), "Testprogramm");
  childOf(d1)->MDIActivate();
  EXPECT_TRUE(childOf(d1)->IsZoomed());
  EXPECT_EQ(zoomed(), 1);
  user::restoreBox(*childOf(d1));
  EXPECT_EQ(zoomed(), 0);
  EXPECT_EQ(main->GetWindowText(), "Testprogramm - " + d1->GetTitle());
  childOf(d3)->MDIActivate();  // none maximised: none becomes so
  EXPECT_EQ(zoomed(), 0);
}

// The client keeps the children that are neither maximised nor minimised inside when it shrinks:
// each keeps its top left corner where the client leaves room for its least size there and is cut
// at the client's edges, so cascaded children stay apart; when the client grows again, each gets
// back the place that the program or the user gave it last.
TEST_F(AppTest, ChildrenSqueezedByASmallerClientGetTheirPlacesBack) {
  TestMainFrame* main = start();
  user::resized(*main->mdiClient(), 900, 600);
  std::vector<TestChild*> kids;
  for (int i = 0; i < 3; ++i) {
    kids.push_back(childOf(newDoc()));
    kids.back()->MoveWindow(24 * i, 24 * i, 800 - 24 * i, 576 - 24 * i);  // as a preview fills the area
  }
  TestChild* maximised = childOf(newDoc());
  maximised->ShowWindow(SW_SHOWMAXIMIZED);
  auto rects = [&] {
    std::vector<RECT> out;
    for (TestChild* c : kids) {
      RECT r;
      c->GetWindowRect(&r);
      out.push_back(r);
    }
    return out;
  };
  std::vector<RECT> home = rects();
  RECT before;
  maximised->GetWindowRect(&before);

  user::resized(*main->mdiClient(), 500, 356);
  EXPECT_EQ(rects(), (std::vector<RECT>{{0, 0, 500, 356}, {24, 24, 500, 356}, {48, 48, 500, 356}}));
  user::resized(*main->mdiClient(), 300, 200);  // moved only where the least size (200 x 150) needs it
  EXPECT_EQ(rects(), (std::vector<RECT>{{0, 0, 300, 200}, {24, 24, 300, 200}, {48, 48, 300, 200}}));
  user::resized(*main->mdiClient(), 220, 170);
  EXPECT_EQ(rects(), (std::vector<RECT>{{0, 0, 220, 170}, {20, 20, 220, 170}, {20, 20, 220, 170}}));
  user::resized(*main->mdiClient(), 900, 600);
  EXPECT_EQ(rects(), home);
  RECT r;
  maximised->GetWindowRect(&r);
  EXPECT_EQ(r, before);  // the maximised child is the window system's to size

  // A place given while squeezed is the child's new place.
  user::resized(*main->mdiClient(), 500, 356);
  kids[0]->MoveWindow(100, 50, 300, 200);
  user::resized(*main->mdiClient(), 900, 600);
  kids[0]->GetWindowRect(&r);
  EXPECT_EQ(r, (RECT{100, 50, 400, 250}));

  user::resized(*main->mdiClient(), 400, 300);
  TestChild* late = childOf(newDoc());  // a new child starts inside as well
  late->GetWindowRect(&r);
  EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= 400 && r.bottom <= 300)
      << r.left << "," << r.top << " " << r.right << "," << r.bottom;
}

// Tiling never makes a child smaller than its least size: of the grids that keep the children
// whole the nearest to a square, else of those that keep their least size; past what fits, the
// active child and those active before it are tiled and the others cascaded at their least size.
TEST_F(AppTest, TilingKeepsEachChildAtItsLeastSize) {
  TestMainFrame* main = start();
  user::resized(*main->mdiClient(), 800, 540);
  std::vector<TestChild*> kids;
  auto add = [&](int n) {
    while (static_cast<int>(kids.size()) < n) {
      kids.push_back(childOf(newDoc()));
      kids.back()->leastSize = POINT{250, 160};
      kids.back()->wholeSize = POINT{700, 160};
    }
  };
  auto rectOf = [](CWnd* w) {
    RECT r;
    w->GetWindowRect(&r);
    return r;
  };
  add(3);  // one a row keeps them whole
  main->MDITile(TRUE);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rectOf(kids[static_cast<size_t>(i)]), (RECT{0, 180 * i, 800, 180 * i + 180}));
  add(6);  // six rows would be 90 high: two rows of three
  main->MDITile(TRUE);
  EXPECT_EQ(rectOf(kids[0]), (RECT{0, 0, 266, 270}));
  EXPECT_EQ(rectOf(kids[5]), (RECT{532, 270, 798, 540}));
  add(12);  // nine cells fit: the last nine tiled, the first three cascaded over them
  main->MDITile(TRUE);
  EXPECT_EQ(rectOf(kids[3]), (RECT{0, 0, 266, 180}));
  EXPECT_EQ(rectOf(kids[11]), (RECT{532, 360, 798, 540}));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(rectOf(kids[static_cast<size_t>(i)]), (RECT{24 * i, 24 * i, 24 * i + 250, 24 * i + 160}));
  kids[0]->MDIActivate();  // the active one is always among the tiled
  main->MDITile(TRUE);
  EXPECT_EQ(rectOf(kids[0]), (RECT{0, 0, 266, 180}));
  EXPECT_EQ(rectOf(kids[1]), (RECT{0, 0, 250, 160}));
  EXPECT_EQ(rectOf(kids[3]), (RECT{48, 48, 298, 208}));
}

// The active child minimised, hidden or closed: the one active before it that is in sight becomes
// active, with the keyboard focus on its view's control; with none left, none is active. Closing
// the maximised child keeps the next one maximised.
TEST_F(AppTest, TheActiveChildLeavingHandsTheActivationToTheOneActiveBefore) {
  TestMainFrame* main = start();
  CDocument* d1 = newDoc();
  CDocument* d2 = newDoc();
  CDocument* d3 = newDoc();
  TestChild *c1 = childOf(d1), *c2 = childOf(d2), *c3 = childOf(d3);
  auto focusIn = [](CMDIChildWnd* c) { return CWnd::GetFocus() == c->GetActiveView()->GetDlgItem(1093); };
  EXPECT_TRUE(focusIn(c3)) << "a new child has the focus on its view's control";
  c1->MDIActivate();  // active order: 2, 3, 1
  EXPECT_TRUE(focusIn(c1));
  user::minimizeBox(*c1);
  EXPECT_EQ(main->MDIGetActive(), c3);
  EXPECT_TRUE(focusIn(c3));
  EXPECT_EQ(main->GetWindowText(), "Testprogramm - " + d3->GetTitle());
  c3->ShowWindow(SW_HIDE);
  EXPECT_EQ(main->MDIGetActive(), c2);
  user::minimizeBox(*c2);
  EXPECT_EQ(main->MDIGetActive(), nullptr);
  EXPECT_EQ(main->GetWindowText(), "Testprogramm");

  c3->ShowWindow(SW_SHOW);
  c3->MDIActivate();
  user::restoreBox(*c1);
  c1->MDIActivate();
  user::maximizeBox(*c1);
  user::closeBox(*c1);
  EXPECT_EQ(main->MDIGetActive(), c3);
  EXPECT_TRUE(c3->IsZoomed());
}

// The Fenster menu lists the children when it opens, numbered, the active one checked; a choice
// activates that child (restored when minimised). Strg+F6 and Strg+Tab move to the next child not
// minimised, with Umschalt to the one before.
TEST_F(AppTest, TheWindowMenuListsTheChildrenAndStrgF6MovesOn) {
  TestMainFrame* main = start();
  std::vector<TestChild*> kids;
  for (int i = 0; i < 3; ++i) kids.push_back(childOf(newDoc()));
  auto listed = [&] {
    user::openMenu(*main, 2);
    CMenu* window = main->GetMenu()->GetSubMenu(2);
    std::vector<std::string> out;
    for (int i = 0; i < window->GetMenuItemCount(); ++i) {
      UINT id = window->GetMenuItemID(i);
      if (id == 0) out.push_back("-");
      if (id < CMDIFrameWnd::kFirstChildCommand) continue;
      bool checked = window->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED;
      out.push_back(window->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION) + (checked ? " *" : ""));
    }
    return out;
  };
  std::vector<std::string> three{"-", "&1 Test1", "&2 Test2", "&3 Test3 *"};
  EXPECT_EQ(listed(), three);
  EXPECT_EQ(listed(), three) << "opened again, the list is made anew";

  user::minimizeBox(*kids[1]);
  ASSERT_TRUE(user::translateAccelerator(*main, VK_F6, true, false, false));
  EXPECT_EQ(main->MDIGetActive(), kids[0]);
  ASSERT_TRUE(user::translateAccelerator(*main, VK_TAB, true, false, false));
  EXPECT_EQ(main->MDIGetActive(), kids[2]) << "the minimised one is passed";
  ASSERT_TRUE(user::translateAccelerator(*main, VK_F6, true, true, false));
  EXPECT_EQ(main->MDIGetActive(), kids[0]) << "backwards with Umschalt";
  ASSERT_TRUE(user::translateAccelerator(*main, VK_TAB, true, true, false));
  EXPECT_EQ(main->MDIGetActive(), kids[2]);

  user::chooseMenuCommand(*main, CMDIFrameWnd::kFirstChildCommand + 1);
  EXPECT_EQ(main->MDIGetActive(), kids[1]);
  EXPECT_FALSE(kids[1]->IsIconic());
  EXPECT_EQ(listed(), (std::vector<std::string>{"-", "&1 Test1", "&2 Test2 *", "&3 Test3"}));
  user::closeBox(*kids[0]);
  EXPECT_EQ(listed(), (std::vector<std::string>{"-", "&1 Test2 *", "&2 Test3"}));
}

TEST_F(AppTest, NewDocumentsAreTitledAndMainTitleFollowsTheActiveChild) {
  TestMainFrame* main = start();
  CDocument* d = newDoc();
  EXPECT_EQ(d->GetTitle(), "Test1");
  d->SetTitle("Vorschaufenster");
  EXPECT_EQ(childOf(d)->GetWindowText(), "Vorschaufenster");
  EXPECT_EQ(main->GetWindowText(), "Testprogramm - Vorschaufenster");
  std::string name;
  app->docTemplates().front()->GetDocString(name, CDocTemplate::fileNewName);
  EXPECT_EQ(name, "Testdokument");
  app->docTemplates().front()->GetDocString(name, CDocTemplate::filterExt);
  EXPECT_EQ(name, ".tst");
}

TEST_F(AppTest, SaveAsAsksForAPathAndListsItAmongRecentFiles) {
  TestMainFrame* main = start();
  CDocument* d = newDoc();
  std::string path = folder + "/saved.tst";
  DialogScript script;
  script.answerFileDialog(path);
  user::chooseMenuCommand(*main, ID_FILE_SAVE_AS);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(d->GetPathName(), path);
  EXPECT_EQ(d->GetTitle(), "saved.tst");
  ASSERT_EQ(app->recentFiles()->count(), 1);
  EXPECT_EQ((*app->recentFiles())[0], path);
  // Cancelled: nothing saved.
  user::chooseMenuCommand(*main, ID_FILE_SAVE_AS);
  EXPECT_EQ(d->GetPathName(), path);
  EXPECT_EQ(script.log().back().kind, DialogLogEntry::FileDialog);
  EXPECT_EQ(script.log().back().result, IDCANCEL);
}

TEST_F(AppTest, AFailedOpenLeavesNoWindowAndNoRecentEntry) {
  TestMainFrame* main = start();
  DialogScript script;
  EXPECT_EQ(app->OpenDocumentFile((folder + "/missing.tst").c_str()), nullptr);
  FlushDeferredDeletes();
  EXPECT_TRUE(main->children().empty());
  EXPECT_TRUE(app->docTemplates().front()->documents().empty());
  EXPECT_EQ(app->recentFiles()->count(), 0);
  ASSERT_EQ(script.log().size(), 1u);
  EXPECT_EQ(script.log()[0].kind, DialogLogEntry::MessageBox);

  std::ofstream(folder + "/there.tst") << "x";
  CDocument* d = app->OpenDocumentFile((folder + "/there.tst").c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(app->recentFiles()->count(), 1);
  // The recent-file list appears in the File menu when it opens.
  user::openMenu(*main, 0);
  CMenu* file = main->GetMenu()->GetSubMenu(0);
  EXPECT_EQ(file->GetMenuString(ID_FILE_MRU_FILE1, MF_BYCOMMAND), "&1 " + folder + "/there.tst");
  EXPECT_EQ(file->GetMenuState(ID_FILE_MRU_FILE1, MF_BYCOMMAND) & MF_GRAYED, 0u);
}

TEST_F(AppTest, RecentFileListHoldsFourAndSurvivesARestart) {
  start();
  for (int i = 1; i <= 5; ++i) app->AddToRecentFileList("/jobs/job" + std::to_string(i) + ".kzf");
  app->AddToRecentFileList("/jobs/job3.kzf");  // already listed: moves to the front
  EXPECT_EQ(app->recentFiles()->files(),
            (std::vector<std::string>{"/jobs/job3.kzf", "/jobs/job5.kzf", "/jobs/job4.kzf", "/jobs/job2.kzf"}));
  app->m_pMainWnd->DestroyWindow();
  app->ExitInstance();
  app.reset();
  std::string ini = config + "/Local AppWizard-Generated Applications/testapp.ini";
  ASSERT_TRUE(std::filesystem::exists(ini));

  start();  // a new run reads the profile again
  EXPECT_EQ(app->recentFiles()->files(),
            (std::vector<std::string>{"/jobs/job3.kzf", "/jobs/job5.kzf", "/jobs/job4.kzf", "/jobs/job2.kzf"}));
  EXPECT_EQ(app->recentFiles()->GetSize(), 4);
}

TEST_F(AppTest, ProfileValuesAreKeptInTheIniFile) {
  start();
  EXPECT_TRUE(app->WriteProfileInt("Settings", "Zoom", 150));
  EXPECT_TRUE(app->WriteProfileString("Settings", "Printer", "Laser 2"));
  app->m_pMainWnd->DestroyWindow();
  app->ExitInstance();
  app.reset();
  start();
  EXPECT_EQ(app->GetProfileInt("Settings", "Zoom", 0), 150u);
  EXPECT_EQ(app->GetProfileString("Settings", "Printer"), "Laser 2");
  EXPECT_EQ(app->GetProfileString("Settings", "Missing", "def"), "def");
}

// A FIFO at the profile's name would hold the program at its start: it starts with an empty
// profile at once, and the FIFO is not replaced. A profile that is a plain file keeps its mode.
TEST_F(AppTest, AFifoAtTheProfileIsPassedOverAtOnceAndAFileKeepsItsMode) {
  const std::string dirOfIni = config + "/Local AppWizard-Generated Applications";
  const std::string ini = dirOfIni + "/testapp.ini";
  std::filesystem::create_directories(dirOfIni);
  ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
  start();
  EXPECT_EQ(app->GetProfileString("Settings", "Printer", "none"), "none");
  EXPECT_FALSE(app->WriteProfileString("Settings", "Printer", "Laser 2"));
  EXPECT_TRUE(std::filesystem::is_fifo(ini));
  app->m_pMainWnd->DestroyWindow();
  app->ExitInstance();
  app.reset();

  ASSERT_EQ(::unlink(ini.c_str()), 0);
  start();
  EXPECT_TRUE(app->WriteProfileString("Settings", "Printer", "Laser 2"));
  ASSERT_EQ(::chmod(ini.c_str(), 0600), 0);
  EXPECT_TRUE(app->WriteProfileString("Settings", "Printer", "Laser 3"));
  struct stat st {};
  ASSERT_EQ(::stat(ini.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A value with a line break would split the file into new sections and keys: refused, and such a
// recent file is not listed.
TEST_F(AppTest, ProfileRefusesControlCharacters) {
  start();
  for (const char* v : {"a\n[Recent File List]\nFile1=/etc/passwd", "tab\there", "cr\r", "del\x7F"})
    EXPECT_FALSE(app->WriteProfileString("Settings", "Printer", v)) << v;
  EXPECT_FALSE(app->WriteProfileString("Settings", "Key\nX", "v"));
  EXPECT_FALSE(app->WriteProfileString("Settings", "Key=X", "v"));
  EXPECT_FALSE(app->WriteProfileString("Sec]\n[X", "Key", "v"));
  app->AddToRecentFileList("/srv/a\n[Settings]\nPrinter=x.kzf");
  app->AddToRecentFileList("/srv/gut.kzf");
  EXPECT_EQ(app->recentFiles()->files(), std::vector<std::string>{"/srv/gut.kzf"});
  app->m_pMainWnd->DestroyWindow();
  app->ExitInstance();
  app.reset();
  start();
  EXPECT_EQ(app->GetProfileString("Settings", "Printer", "none"), "none");
  EXPECT_EQ(app->recentFiles()->files(), std::vector<std::string>{"/srv/gut.kzf"});
}

TEST(CommandLine, OnlyDashArgumentsAreSwitchesAndTheFirstOtherIsTheFile) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
    CCommandLineInfo::Shell shell;
    size_t switches;
  };
  const Case cases[] = {
      {{}, "", CCommandLineInfo::FileNew, 0},
      {{"/home/a/job.kzf"}, "/home/a/job.kzf", CCommandLineInfo::FileOpen, 0},
      {{"/p", "-x"}, "/p", CCommandLineInfo::FileOpen, 1},
      {{"-pt", "Laser", "/tmp/b.kzf"}, "Laser", CCommandLineInfo::FileOpen, 1},
      {{"   "}, "   ", CCommandLineInfo::FileOpen, 0},
      {{"-"}, "", CCommandLineInfo::FileNew, 1},
  };
  for (const Case& c : cases) {
    CWinApp app("cmdline");
    app.m_argv = c.args;
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    EXPECT_EQ(info.m_strFileName, c.file);
    EXPECT_EQ(info.m_nShellCommand, c.shell);
    EXPECT_EQ(info.m_switches.size(), c.switches);
  }
}

TEST_F(AppTest, ExitInstanceRunsAlsoAfterAFailedStartUp) {
  TestApp failing;
  failing.resources = resources;
  failing.failStartup = true;
  char name[] = "testapp";
  char* argv[] = {name};
  RunApplication(failing, 1, argv);
  EXPECT_TRUE(failing.exitRan);

  TestApp broken;  // no resource library: the main frame has no menu and cannot load
  broken.resources = folder + "/nothing.krc";
  RunApplication(broken, 1, argv);
  EXPECT_TRUE(broken.exitRan);
  EXPECT_EQ(broken.m_pMainWnd, nullptr);
}

TEST_F(AppTest, AcceleratorsSendCommandsAndKeyStatesAreInjectable) {
  TestMainFrame* main = start();
  EXPECT_TRUE(user::pressKey(*main, 0x74));  // F5
  EXPECT_EQ(trail, std::vector<std::string>{"main:2004"});
  EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
  SetKeyDown(VK_SHIFT, true);
  SetKeyDown(VK_MENU, true);
  BYTE keys[256];
  GetKeyboardState(keys);
  EXPECT_TRUE(keys[VK_SHIFT] & 0x80);
  EXPECT_TRUE(keys[VK_MENU] & 0x80);
  EXPECT_FALSE(keys[VK_CONTROL] & 0x80);
  ClearKeyStates();
  EXPECT_FALSE(GetKeyState(VK_MENU) & 0x8000);
}

TEST_F(AppTest, TrayIconAndStatusPanesById) {
  TestMainFrame* main = start();
  NOTIFYICONDATA nid;
  nid.hWnd = main->m_hWnd;
  nid.uID = 1;
  nid.uFlags = NIF_ICON | NIF_TIP;
  nid.hIcon = LoadIcon(kMainFrameId);
  std::snprintf(nid.szTip, sizeof nid.szTip, "%s", "Vorschau");
  EXPECT_TRUE(Shell_NotifyIcon(NIM_ADD, &nid));
  ASSERT_EQ(trayIcons().size(), 1u);
  EXPECT_EQ(trayIcons()[0].tip, "Vorschau");
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &nid));
  EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &nid));
  EXPECT_TRUE(trayIcons().empty());

  int page = main->m_statusBar.CommandToIndex(1118);
  EXPECT_EQ(page, 1);
  EXPECT_EQ(main->m_statusBar.panes()[1].width, 13);  // the length of string 1118
  main->m_statusBar.SetPaneText(page, "3/7");
  EXPECT_EQ(main->m_statusBar.GetPaneText(page), "3/7");
  EXPECT_EQ(main->m_statusBar.CommandToIndex(4711), -1);
}

TEST_F(AppTest, FirstPaintComesWhenTheQueueIsEmpty) {
  TestMainFrame* main = start();
  main->Invalidate();
  EXPECT_TRUE(main->isInvalid());
  PumpMessages();
  EXPECT_FALSE(main->isInvalid());
}

TEST_F(AppTest, FormViewMakesItsControlsAndClassWindowsAnswer) {
  start();
  CDocument* d = newDoc();
  CView* v = d->firstView();
  CWnd* preview = v->GetDlgItem(1093);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->className(), "TESTPREVIEW");
  EXPECT_EQ(preview->SendMessage(WM_USER + 33), 33);
  auto* tabs = dynamic_cast<CTabCtrl*>(v->GetDlgItem(1712));
  ASSERT_NE(tabs, nullptr);
  tabs->InsertItem(0, "Zwei", 2);
  tabs->InsertItem(0, "Eins", 1);
  tabs->InsertItem(9, "Drei", 3);  // beyond the end: appended
  ASSERT_EQ(tabs->GetItemCount(), 3);
  EXPECT_EQ(tabs->GetItemText(0), "Eins");
  TCITEM item;
  item.mask = TCIF_PARAM;
  tabs->GetItem(2, &item);
  EXPECT_EQ(item.lParam, 3);
}

class SdiFrame : public CFrameWnd {
  DECLARE_DYNCREATE(SdiFrame)
};
IMPLEMENT_DYNCREATE(SdiFrame, CFrameWnd)

class PanelView : public CFormView {
  DECLARE_DYNCREATE(PanelView)
 public:
  PanelView() : CFormView(145) {}
  static int initialUpdates;
  void OnInitialUpdate() override {
    ++initialUpdates;
    CFormView::OnInitialUpdate();
  }
};
IMPLEMENT_DYNCREATE(PanelView, CFormView)
int PanelView::initialUpdates = 0;

TEST_F(AppTest, SingleDocumentTemplateReusesItsDocumentAndFrame) {
  CWinApp sdi("sdiapp");
  HMODULE m = LoadResourceLibrary(resources);
  AfxSetResourceHandle(m);
  auto* t = new CSingleDocTemplate(kMainFrameId, RUNTIME_CLASS(TestDoc), RUNTIME_CLASS(SdiFrame),
                                   RUNTIME_CLASS(PanelView));
  sdi.AddDocTemplate(t);
  PanelView::initialUpdates = 0;
  CDocument* d1 = t->OpenDocumentFile(nullptr);
  ASSERT_NE(d1, nullptr);
  auto* frame = dynamic_cast<SdiFrame*>(sdi.m_pMainWnd);
  ASSERT_NE(frame, nullptr);  // the first frame becomes the main window
  EXPECT_TRUE(frame->IsWindowVisible());
  EXPECT_EQ(frame->GetWindowText(), "Unbenannt - Testprogramm");
  EXPECT_NE(frame->GetActiveView()->GetDlgItem(1269), nullptr);
  CDocument* d2 = t->OpenDocumentFile(nullptr);  // New again: same document, same frame
  EXPECT_EQ(d2, d1);
  EXPECT_EQ(sdi.m_pMainWnd, frame);
  EXPECT_EQ(PanelView::initialUpdates, 2);
  user::closeBox(*frame);
  FlushDeferredDeletes();
  EXPECT_EQ(sdi.m_pMainWnd, nullptr);
  EXPECT_TRUE(t->documents().empty());
  EXPECT_TRUE(quitPosted());
  clearQuit();
  FreeResourceLibrary(m);
}

}  // namespace
}  // namespace platform::windows
