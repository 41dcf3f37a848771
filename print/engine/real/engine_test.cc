// The engine's entries and its preview life cycle, against a small stand-in of the preview host.
#include <gtest/gtest.h>

#include <filesystem>

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include "platform/windows/afx.h"
#include "print/engine/kz.h"
#include "print/engine/preview_ids.h"
#include "print/engine/preview_records.h"
#include "print/engine/real/dialogs.h"
#include "print/engine/real/engine.h"
#include "print/engine/real/render.h"
#include "print/engine/real/test_support.h"

namespace print::engine {
namespace {

using namespace print::engine::testing;
namespace w = platform::windows;

// Loads the sample job and lets the host open its preview.
HostView* openSample(EngineFixture& f) {
  // The load answers 1 at once, but the view only appears once the message queue is pumped, since
  // the host is asked for its window through the queue; null when no view came, so callers assert
  // on it.
  EXPECT_EQ(KZLoadJobFile(samplePath().c_str(), f.main->m_hWnd, 0), 1u);
  w::PumpMessages();
  return f.main->views.empty() ? nullptr : f.main->views.back().get();
}

// Sends the command to the hook as the view itself would: the id in wParam, its argument in lParam
// (the page number for kCmdGotoPage).
LRESULT hookCommand(HostView* v, UINT id, LPARAM l = 0) { return PreviewDlgHook(v->m_hWnd, w::WM_COMMAND, id, l); }

TEST(EngineLifeCycle, LoadedJobOpensATitledPreviewThatReportsPageZoomAndTabs) {
  EngineFixture f;
  // Without the resource library the engine's boxes cannot be built; the failure message carries
  // the library's reason.
  ASSERT_NE(f.resources, 0u) << w::LastResourceError();
  ASSERT_EQ(KZLoadJobFile(samplePath().c_str(), f.main->m_hWnd, 0), 1u);
  EXPECT_TRUE(f.main->views.empty()) << "the window is asked for from the message queue";
  w::PumpMessages();
  // The preview is titled with the job file's name alone, without its folder.
  ASSERT_EQ(f.main->titles, std::vector<std::string>{"mitgliederliste.kzf"});
  HostView* v = f.main->views.front().get();
  EXPECT_NE(v->handle, 0u);
  // Pages are reported as current/total, counted from 1; the sample job has four pages and three
  // sections.
  EXPECT_EQ(v->lastPage(), "1/4");
  EXPECT_EQ(v->lastZoom(), 100);
  // Each tab pairs its section's number, counted from 1, with the section's name.
  EXPECT_EQ(v->tabs, (std::vector<std::pair<int, std::string>>{{1, "Übersicht"}, {2, "Mitglieder"}, {3, "Beiträge"}}));
  // Every report is a WM_COMMAND whose high word is 0.
  for (auto& [wp, lp] : v->commands) EXPECT_EQ(w::HIWORD(wp), 0);
  // The hook answers 0x416 with the same handle every time.
  EXPECT_EQ(static_cast<std::uint32_t>(PreviewDlgHook(v->m_hWnd, kMsgPreviewReady, 0, 0)), v->handle);
}

TEST(EngineLifeCycle, TheViewOfAFailedOpenGoesAndTheJobGetsAWindowOfItsOwn) {
  EngineFixture f;
  // The host's open route: a view exists while the job is handed over, then it is destroyed.
  HostView* doomed = f.main->openView("Vorschaufenster");
  w::PumpMessages();
  EXPECT_EQ(doomed->lastPage(), "0/0");  // an empty preview
  // The job is handed to a view that is about to go; once it is destroyed the job is not lost but
  // opens in a new view, listed last after the dead one.
  ASSERT_EQ(KZLoadJobFile(samplePath().c_str(), doomed->m_hWnd, 0), 1u);
  doomed->DestroyWindow();
  w::PumpMessages();
  ASSERT_EQ(f.main->views.size(), 2u);
  EXPECT_EQ(f.main->views.back()->lastPage(), "1/4");
}

// A job is read under the wait cursor, and meanwhile the window system's events go through, so
// that the windows stay painted (a file dialog that just closed leaves nothing on the screen).
TEST(EngineLifeCycle, AJobIsReadUnderTheWaitCursorWithTheWindowsPainted) {
  EngineFixture f;
  ensureGui();
  std::vector<Qt::CursorShape> seen;
  // A zero-delay timer only fires while events are processed, so its firing during the load shows
  // that the load pumps events, and it records the cursor at that moment.
  QTimer::singleShot(0, [&seen] {
    const QCursor* c = QGuiApplication::overrideCursor();
    seen.push_back(c ? c->shape() : Qt::ArrowCursor);
  });
  ASSERT_EQ(KZLoadJobFile(samplePath().c_str(), f.main->m_hWnd, 0), 1u);
  EXPECT_EQ(seen, std::vector<Qt::CursorShape>{Qt::WaitCursor}) << "the event came while the job was read";
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "and the cursor is back";
}

TEST(EngineLifeCycle, EntryPointOpensAWholePathWithBlanks) {
  EngineFixture f;
  // Blanks and non-ASCII letters in both the folder and the name: everything after "/o " must be
  // taken as one path.
  std::string path = f.folder + "/Mein Ordner/Liste März.kzf";
  writeFile(path, readFile(samplePath()));
  EXPECT_EQ(QORKZQ32EntryPoint(f.main->m_hWnd, 0, ("/o " + path).c_str(), 0), 1u);
  w::PumpMessages();
  EXPECT_EQ(f.main->titles, std::vector<std::string>{"Liste März.kzf"});
  // Any switch other than /o, an /o without a path and no command line at all each answer 0 and
  // open nothing.
  EXPECT_EQ(QORKZQ32EntryPoint(f.main->m_hWnd, 0, "/x egal", 0), 0u);
  EXPECT_EQ(QORKZQ32EntryPoint(f.main->m_hWnd, 0, "/o ", 0), 0u);
  EXPECT_EQ(QORKZQ32EntryPoint(f.main->m_hWnd, 0, nullptr, 0), 0u);
}

TEST(EngineLifeCycle, DamagedOrMissingJobsAreRefusedWithAGermanMessage) {
  EngineFixture f;
  // Logs the message boxes shown while it lives, so their texts can be checked below.
  w::DialogScript script;
  std::string bad = f.folder + "/kaputt.kzf";
  writeFile(bad, "KZF 1\npage 210 297\ntext 1 2 3 \"Helvetica\" \"offen\nendpage\nend\n");
  EXPECT_EQ(KZLoadJobFile(bad.c_str(), f.main->m_hWnd, 0), 0u);
  EXPECT_EQ(KZLoadJobFile((f.folder + "/fehlt.kzf").c_str(), f.main->m_hWnd, 0), 0u);
  w::PumpMessages();
  EXPECT_TRUE(f.main->views.empty());
  // Both refusals are reported in a box because a window was passed; without one only lastError
  // would keep the text.
  ASSERT_EQ(script.log().size(), 2u);
  EXPECT_NE(script.log()[0].text.find("Zeile 3"), std::string::npos) << script.log()[0].text;
  EXPECT_NE(script.log()[1].text.find("kann nicht geöffnet werden"), std::string::npos);
  // The command line: nothing named is fine, a named job must load.
  EXPECT_EQ(KZSetCommandLine("", 0, 0), 1u);
  EXPECT_EQ(KZSetCommandLine("   ", 0, 0), 1u);
  EXPECT_EQ(KZSetCommandLine(bad.c_str(), 0, 0), 0u);
  EXPECT_EQ(KZSetCommandLine(samplePath().c_str(), 0, 0), 1u);
}

// The host opens the job of its command line right after naming it: that first open takes the job
// read for the command line instead of reading the file a second time; a later open reads it anew.
TEST(EngineLifeCycle, TheJobOfTheCommandLineIsReadOnceForTheFirstOpen) {
  EngineFixture f;
  std::string path = f.folder + "/liste.kzf";
  writeFile(path, readFile(samplePath()));
  ASSERT_EQ(KZSetCommandLine(path.c_str(), 0, 0), 1u);
  // The file is replaced after it was named: the first load still shows the four pages read at
  // naming time, the second reads the two-page file now on disk.
  writeFile(path, "KZF 1\npage 210 297\nendpage\npage 210 297\nendpage\nend\n");
  for (const char* shown : {"1/4", "1/2"}) {
    EXPECT_EQ(KZLoadJobFile(path.c_str(), f.main->m_hWnd, 0), 1u);
    w::PumpMessages();
    ASSERT_FALSE(f.main->views.empty());
    EXPECT_EQ(f.main->views.back()->lastPage(), shown);
  }
}

// With option 54 each shown preview frame takes a share of the main window's close lock at its
// first paint; the engine gives each share back (code 8, item 1615, flag 0) when that preview is
// closed, so the main window can be closed again once its previews are gone.
TEST(EngineLifeCycle, AClosedPreviewReleasesTheMainCloseLockItsFrameTookWithOption54) {
  using Lock = std::pair<int, std::uint32_t>;
  {
    // The fixture's argument is the text of the configuration file.
    EngineFixture f("option.54 = 1\n");
    HostView* a = openSample(f);
    ASSERT_NE(a, nullptr);
    // A second preview, which takes its own share at its first paint during the pump below.
    HostView* b = f.main->openView("Vorschaufenster");
    // A view that is never shown (the class library's open route) took no share.
    HostView unshown;
    unshown.CreateEx(nullptr, "", w::WS_CHILD, w::RECT{0, 0, 100, 100}, f.main.get(), 0);
    // It gets the dialog controls and is attached like a real view, but is destroyed before it is
    // ever shown, so no paint took a share and no release is owed.
    w::CreateDialogControls(&unshown, 118);
    KZAttachPreview(0, unshown.m_hWnd, 0, 0);
    unshown.DestroyWindow();
    w::PumpMessages();
    // Neither shown preview is closed yet, and the unshown one had nothing to give back.
    EXPECT_TRUE(f.main->locks.empty());
    a->DestroyWindow();
    EXPECT_TRUE(f.main->locks.empty()) << "released from the message queue";
    w::PumpMessages();
    // One release record per closed preview: item kItemMainCloseLock with flag 0.
    EXPECT_EQ(f.main->locks, std::vector<Lock>{Lock(PreviewCopyData::kItemMainCloseLock, 0)});
    b->DestroyWindow();
    w::PumpMessages();
    Lock released(PreviewCopyData::kItemMainCloseLock, 0);
    // The second preview's release is appended, so the log holds two equal records.
    EXPECT_EQ(f.main->locks, (std::vector<Lock>{released, released}));
  }
  {
    // With option 54 off no frame takes a share, so closing a preview sends no release.
    EngineFixture f("option.54 = 0\n");
    HostView* a = openSample(f);
    ASSERT_NE(a, nullptr);
    a->DestroyWindow();
    w::PumpMessages();
    EXPECT_TRUE(f.main->locks.empty());
  }
}

TEST(EnginePreview, PagingIsClampedAndCommandsFollowThePage) {
  EngineFixture f;
  HostView* v = openSample(f);
  ASSERT_NE(v, nullptr);
  PreviewOptions options;
  // A default options block greys nothing by itself, so only the preview's own state decides,
  // until the greying options are set below.
  auto disabled = [&](UINT id) { return kzTrue(KZCommandDisabled(v->m_hWnd, v->handle, id, options.data(), 0)); };
  // On page 1 of 4 the backward commands are off and the forward ones on.
  EXPECT_TRUE(disabled(kCmdFirstPage));
  EXPECT_TRUE(disabled(kCmdPreviousPage));
  EXPECT_FALSE(disabled(kCmdNextPage));
  EXPECT_FALSE(disabled(kCmdLastPage));
  struct Step {
    UINT id;
    LPARAM lParam;
    const char* page;
  };
  // Each step shows the clamping: next on the last page and previous on the first stay put, a goto
  // past the count lands on the last page and goto 0 on the first.
  for (Step s : {Step{kCmdNextPage, 0, "2/4"}, Step{kCmdLastPage, 0, "4/4"}, Step{kCmdNextPage, 0, "4/4"},
                 Step{kCmdPreviousPage, 0, "3/4"}, Step{kCmdGotoPage, 99, "4/4"}, Step{kCmdGotoPage, 0, "1/4"},
                 Step{kCmdPreviousPage, 0, "1/4"}, Step{kCmdGotoPage, 2, "2/4"},
                 Step{kCmdFirstPage, 0, "1/4"}}) {
    hookCommand(v, s.id, s.lParam);
    EXPECT_EQ(v->lastPage(), s.page) << s.id << " " << s.lParam;
  }
  // On the last page the forward commands turn off and the first-page command turns on.
  hookCommand(v, kCmdLastPage);
  EXPECT_FALSE(disabled(kCmdFirstPage));
  EXPECT_TRUE(disabled(kCmdNextPage));
  EXPECT_TRUE(disabled(kCmdLastPage));
  // Always enabled: about, close, help, open; the host's option block greys what it greys.
  for (UINT id : {1682u, 1683u, 1684u, 1542u, 1541u, 1476u, 1116u, 1117u}) EXPECT_FALSE(disabled(id)) << id;
  // A greying option disables its commands even where the preview would allow them, and even with
  // no view or handle at all, as the last check shows.
  options.setOption(PreviewOptions::kGreyOpenJob, 1);
  options.setOption(PreviewOptions::kGreyPaging, 1);
  EXPECT_TRUE(disabled(kCmdOpenJob));
  EXPECT_TRUE(disabled(kCmdPreviousPage));
  EXPECT_TRUE(kzTrue(KZCommandDisabled(0, 0, kCmdOpenJob, options.data(), 0)));
}

TEST(EnginePreview, AnEmptyPreviewDisablesWhatNeedsAJob) {
  EngineFixture f;
  // A view opened without a job holds an empty preview of 0 pages.
  HostView* v = f.main->openView("Vorschaufenster");
  w::PumpMessages();
  EXPECT_EQ(v->lastPage(), "0/0");
  PreviewOptions options;
  // Each listed command needs a job, so all are greyed; opening a job stays enabled.
  for (UINT id : {1114u, 1115u, 1147u, 1148u, 1177u, 1112u, 1113u, 1116u, 1117u, 1476u, 1541u, 1252u, 1360u, 5604u})
    EXPECT_TRUE(kzTrue(KZCommandDisabled(v->m_hWnd, v->handle, id, options.data(), 0))) << id;
  EXPECT_FALSE(kzTrue(KZCommandDisabled(v->m_hWnd, v->handle, kCmdOpenJob, options.data(), 0)));
  // With nothing to page, the hook answers 0.
  EXPECT_EQ(hookCommand(v, kCmdNextPage), 0);
}

TEST(EnginePreview, ZoomIsClampedAndStepsThroughTheZoomTable) {
  EngineFixture f;
  HostView* v = openSample(f);
  ASSERT_NE(v, nullptr);
  HWND control = v->control()->m_hWnd;
  struct Step {
    int set;
    int reported;
  };
  // Zooms out of range are clamped into 10 to 1600 percent, and 0 is taken as 100: 5000 gives 1600
  // and 5 gives 10.
  for (Step s : {Step{150, 150}, Step{5000, 1600}, Step{0, 100}, Step{5, 10}, Step{75, 75}}) {
    KZSetZoom(v->handle, 0, static_cast<KzArg>(s.set), 0, 0);
    EXPECT_EQ(v->lastZoom(), s.reported) << s.set;
  }
  KZSetZoom(v->handle, 0, 100, 0, 0);
  // From 100 one step in reaches 200, and two steps out from there reach 50, so 50, 100 and 200
  // are neighbouring entries of the zoom table.
  EXPECT_EQ(KZZoomCommand1112(v->handle, 0, control, 0), 1u);
  EXPECT_EQ(v->lastZoom(), 200);
  KZZoomCommand1113(v->handle, 0, control, 0);
  KZZoomCommand1113(v->handle, 0, control, 0);
  EXPECT_EQ(v->lastZoom(), 50);
  KZSetZoom(v->handle, 0, 1600, 0, 0);
  // At 1600 no step in is left: the command answers 0 and zoom-in is greyed.
  EXPECT_EQ(KZZoomCommand1112(v->handle, 0, control, 0), 0u);
  EXPECT_TRUE(kzTrue(KZCommandDisabled(v->m_hWnd, v->handle, kCmdZoomIn, PreviewOptions().data(), 0)));
  // A handle that names no preview is refused.
  EXPECT_EQ(KZSetZoom(999, 0, 100, 0, 0), 0u);
  // 1813 fits the whole page into the control's client area (784 x 560 pixels within its
  // scroll bars: the height decides).
  hookCommand(v, kCmdFitPage);
  EXPECT_EQ(v->lastZoom(), 48);
}

TEST(EnginePreview, ReloadReadsTheJobFileAgainAndKeepsThePageInRange) {
  EngineFixture f;
  std::string path = f.folder + "/liste.kzf";
  writeFile(path, readFile(samplePath()));
  KZLoadJobFile(path.c_str(), f.main->m_hWnd, 0);
  w::PumpMessages();
  ASSERT_FALSE(f.main->views.empty());
  HostView* v = f.main->views.back().get();
  // Goes to the last page, 4 of 4, so that the reload has to pull the page back into range.
  hookCommand(v, kCmdLastPage);
  writeFile(path, "KZF 1\npage 100 100\nendpage\npage 100 100\nendpage\nend\n");
  // The file now holds two pages, so page 4 is clamped to 2 of 2.
  EXPECT_EQ(KZPreviewCommand1360(v->handle, v->m_hWnd, 0, 0), 1u);
  EXPECT_EQ(v->lastPage(), "2/2");
  w::DialogScript script;
  writeFile(path, "kaputt");
  // A damaged file fails with one box, and the preview keeps the two-page job it had.
  EXPECT_EQ(KZPreviewCommand1360(v->handle, v->m_hWnd, 0, 0), 0u);
  EXPECT_EQ(script.log().size(), 1u);
  hookCommand(v, kCmdFirstPage);
  EXPECT_EQ(v->lastPage(), "1/2") << "the loaded job stays";
}

TEST(EnginePreview, ViewModesTabsAndTheCurrentPrinter) {
  EngineFixture f;
  HostView* v = openSample(f);
  ASSERT_NE(v, nullptr);
  // Code 6 sets a mode and answers 1, refusing mode 3 with 0; code 5 answers the mode in force, 1
  // before the change and 2 after it.
  EXPECT_EQ(KZViewMode(v->m_hWnd, v->handle, 5, 1, 0, 0), 1u);
  EXPECT_EQ(KZViewMode(v->m_hWnd, v->handle, 6, 2, 0, 0), 1u);
  EXPECT_EQ(KZViewMode(v->m_hWnd, v->handle, 5, 2, 0, 0), 2u);
  EXPECT_EQ(KZViewMode(v->m_hWnd, v->handle, 6, 3, 0, 0), 0u);
  EXPECT_EQ(KZViewMode(v->m_hWnd, 0, 5, 2, 0, 0), 2u) << "found by its view before the handle is known";
  // A chosen tab shows its section's first page.
  v->control()->SendMessage(kCtlTabSelected, 3, 0);
  EXPECT_EQ(v->lastPage(), "4/4");
  // A tab number with no section behind it changes nothing.
  v->control()->SendMessage(kCtlTabSelected, 9, 0);
  EXPECT_EQ(v->lastPage(), "4/4");
  char buffer[kCurrentPrinterBufferSize];
  // The buffer is filled with junk first, so the check proves that the name is written with its
  // terminating zero.
  std::memset(buffer, 'x', sizeof buffer);
  v->control()->SendMessage(kCtlCurrentPrinter, reinterpret_cast<WPARAM>(buffer), 0);
  // Without a choice made, the current printer is the PDF one.
  EXPECT_STREQ(buffer, "PDF");
}

// The tab strip follows the page shown: the tab of the section that holds it is the selected one,
// however the page was turned.
TEST(EnginePreview, TheTabOfTheSectionShownIsTheSelectedOne) {
  EngineFixture f;
  HostView* v = openSample(f);
  ASSERT_NE(v, nullptr);
  auto* strip = dynamic_cast<w::CTabCtrl*>(v->GetDlgItem(static_cast<int>(kTabControlId)));
  ASSERT_NE(strip, nullptr);
  ASSERT_EQ(strip->GetItemCount(), 3);
  // In the sample, page 1 belongs to tab 0, pages 2 to 3 to tab 1 and page 4 to tab 2.
  EXPECT_EQ(strip->GetCurSel(), 0);
  hookCommand(v, kCmdLastPage);
  EXPECT_EQ(strip->GetCurSel(), 2);
  hookCommand(v, kCmdPreviousPage);  // page 3 of "Mitglieder" (2-3)
  EXPECT_EQ(strip->GetCurSel(), 1);
  // The Home key pressed in the control goes to page 1, and the strip follows it as well, not only
  // commands that come through the hook.
  v->control()->SendMessage(w::WM_KEYDOWN, w::VK_HOME, 0);
  EXPECT_EQ(strip->GetCurSel(), 0);
  v->control()->SendMessage(kCtlTabSelected, 3, 0);
  EXPECT_EQ(strip->GetCurSel(), 2);
}

TEST(EnginePreview, TheControlFillsTheViewBelowTheTabsAndDrawsThePage) {
  EngineFixture f;
  HostView* v = openSample(f);
  ASSERT_NE(v, nullptr);
  w::RECT r;
  v->control()->GetWindowRect(&r);
  // The view is 800 by 600: the control spans its full width, from the bottom of the tab strip
  // down to the bottom of the view.
  EXPECT_EQ(r, (w::RECT{0, kTabStripHeight, 800, 600}));
  v->MoveWindow(0, 0, 500, 400);
  // The resize reaches the hook as WM_SIZE, which lays the control out again.
  PreviewDlgHook(v->m_hWnd, w::WM_SIZE, 0, 0);
  v->control()->GetWindowRect(&r);
  EXPECT_EQ(r, (w::RECT{0, kTabStripHeight, 500, 400}));

  w::RECT client;  // within the control's scroll bars
  v->control()->GetClientRect(&client);
  // The scroll bars take SM_CXVSCROLL from both the width and the height of the client area.
  EXPECT_EQ(client, (w::RECT{0, 0, 500 - w::SM_CXVSCROLL, 400 - kTabStripHeight - w::SM_CXVSCROLL}));
  QImage img(client.Width(), client.Height(), QImage::Format_RGB32);
  // Any pixel left red is one the control did not paint.
  img.fill(Qt::red);
  {
    QPainter p(&img);
    // WM_PRINTCLIENT paints into the QPainter passed in wParam and answers 1.
    EXPECT_EQ(v->control()->SendMessage(w::WM_PRINTCLIENT, reinterpret_cast<WPARAM>(&p), 0), 1);
  }
  int white = 0, dark = 0, red = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      QRgb c = img.pixel(x, y);
      if (c == qRgb(255, 255, 255)) ++white;
      if (qGray(c) < 60) ++dark;
      if (c == qRgb(255, 0, 0)) ++red;
    }
  img.save(KZ_TEST_OUTPUT_DIR "/preview_control.png");  // for people to look at
  EXPECT_EQ(red, 0) << "the whole client area is painted";
  EXPECT_GT(white, 100000) << "the page is shown at 100%";
  EXPECT_GT(dark, 200) << "text and lines are drawn";

  // View mode 2 shows the page and the next one side by side.
  KZSetZoom(v->handle, 0, 25, 0, 0);
  auto whiteColumns = [&] {
    img.fill(Qt::red);
    QPainter p(&img);
    v->control()->SendMessage(w::WM_PRINTCLIENT, reinterpret_cast<WPARAM>(&p), 0);
    p.end();
    int columns = 0;
    // Counts the white pixels along row 15, near the top edge, where the row crosses the page, or
    // both pages, shown at 25 percent.
    for (int x = 0; x < img.width(); ++x) columns += img.pixel(x, 5 + 10) == qRgb(255, 255, 255);
    return columns;
  };
  int single = whiteColumns();
  KZViewMode(v->m_hWnd, v->handle, 6, 2, 0, 0);
  // Two pages side by side double the white width, give or take a few pixels for the gap between
  // them.
  EXPECT_NEAR(whiteColumns(), 2 * single, 4);
  PreviewDlgHook(v->m_hWnd, w::WM_COMMAND, kCmdLastPage, 0);
  EXPECT_NEAR(whiteColumns(), single, 2) << "the last page has no neighbour";
}

TEST(EngineEntries, SettingsOptionsFeaturesInfoAndWindowStates) {
  {
    EngineFixture f;
    std::uint32_t value = 77;
    // Setting 2/1/2 answers 1 by default into four bytes; an unknown key answers 0 and leaves the
    // buffer untouched.
    EXPECT_EQ(KZGetSetting(2, 1, 2, &value, 4, 0, 0), 1u);
    EXPECT_EQ(value, 1u);
    std::uint16_t table = 0;
    // Setting 5/29/29 is the zoom table in two bytes: 1 by default, and changed by zoom.table
    // below.
    EXPECT_EQ(KZGetSetting(5, 29, 29, &table, 2, 0, 0), 1u);
    EXPECT_EQ(table, 1);
    value = 77;
    EXPECT_EQ(KZGetSetting(9, 9, 9, &value, 4, 0, 0), 0u);
    EXPECT_EQ(value, 77u);
    std::uint8_t block[PreviewOptions::kSize];
    // The 0xAB fill shows which bytes the call overwrites.
    std::memset(block, 0xAB, sizeof block);
    KZGetPreviewOptions(0, 0, 1, 5, block, 0, 0, 0);
    // The block's first two bytes hold 200, and the four bytes at offset 54 come back zero when no
    // options are configured.
    EXPECT_EQ(readU16(block), 200);
    EXPECT_EQ(readU32(block + 54), 0u);
    int offered = 0;
    // Without a features line, every one of the 42 features is offered.
    for (KzArg feature = 1; feature <= 42; ++feature) offered += kzTrue(KZFeatureAvailable(0, feature, 0, 5, 0x2403, 0, 0));
    EXPECT_EQ(offered, 42);
    InfoRecord info;
    // Info 5 counts 2 by default; a record whose leading size field holds another value is
    // refused.
    EXPECT_EQ(KZGetInfo(5, info.bytes.data(), 0, 0), 1u);
    EXPECT_EQ(info.count(), 2);
    InfoRecord wrongSize;
    writeU16(wrongSize.bytes.data(), 99);
    EXPECT_EQ(KZGetInfo(5, wrongSize.bytes.data(), 0, 0), 0u);
    std::uint32_t mainState = 9, childState = 9;
    // Both window states are 0 unless the configuration sets them.
    KZGetWindowStates(0, &mainState, &childState, 0, 0);
    EXPECT_EQ(mainState, 0u);
    EXPECT_EQ(childState, 0u);
  }
  // Each line overrides one of the defaults checked above; features takes ranges and single
  // numbers alike.
  EngineFixture f("zoom.table = 3\noption.54 = 1\noption.66 = 7\nfeatures = 6-8, 28\ninfo.5.count = 1\n"
                  "window.main = 2\nwindow.child = 1\nsetting.9.9.9 = 12\n");
  std::uint16_t table = 0;
  KZGetSetting(5, 29, 29, &table, 2, 0, 0);
  EXPECT_EQ(table, 3);
  std::uint32_t value = 0;
  EXPECT_EQ(KZGetSetting(9, 9, 9, &value, 4, 0, 0), 1u);
  EXPECT_EQ(value, 12u);
  PreviewOptions o;
  KZGetPreviewOptions(0, 0, 1, 5, o.data(), 0, 0, 0);
  EXPECT_EQ(o.option(54), 1u);
  EXPECT_EQ(o.option(66), 7u);
  std::vector<KzArg> features;
  for (KzArg feature = 1; feature <= 42; ++feature)
    if (kzTrue(KZFeatureAvailable(0, feature, 0, 5, 0x2403, 0, 0))) features.push_back(feature);
  EXPECT_EQ(features, (std::vector<KzArg>{6, 7, 8, 28}));
  InfoRecord info;
  KZGetInfo(5, info.bytes.data(), 0, 0);
  EXPECT_EQ(info.count(), 1);
  std::uint32_t mainState = 0, childState = 0;
  KZGetWindowStates(0, &mainState, &childState, 0, 0);
  EXPECT_EQ(mainState, 2u);
  EXPECT_EQ(childState, 1u);
}

TEST(EngineEntries, PrintersListThePdfPrinterFirstAndFlagNone) {
  EngineFixture f;
  char name[kPrinterNameBufferSize], second[kPrinterNameBufferSize];
  std::uint32_t flag = 0;
  // The enumeration starts at index 0, and each answer is the index to pass next; an answer of 0
  // ends the list, and the first entry is the PDF printer.
  KzArg next = KZEnumPrinters(0, name, second, &flag, 0, 0);
  EXPECT_EQ(next, 1u);
  EXPECT_STREQ(name, "PDF");
  EXPECT_EQ(flag, 0u);
  int listed = 1;
  while ((next = KZEnumPrinters(next, name, second, &flag, 0, 0)) != 0) {
    EXPECT_GT(std::strlen(name), 0u);
    EXPECT_EQ(flag, 0u);
    // Stops an enumeration that never ends.
    ASSERT_LT(++listed, 1000);
  }
}

TEST(EngineEntries, PageRangeSyntax) {
  // Pages run from 1 to 65535, and blanks are allowed around numbers and separators.
  for (const char* good : {"1", "2-4", "1,3,5-7", " 2 - 4 , 9 ", "65535"})
    EXPECT_EQ(KZCheckPageRange(good, 0, 0), 1u) << good;
  // Refused: empty text, page 0 or pages above 65535, a falling span, empty pieces, other
  // separators, signs and blanks inside a number.
  for (const char* bad : {"", " ", "0", "4-2", "1,", ",1", "1--3", "a", "1;2", "65536", "99999999999999999999", "-3",
                          "1-", "2 3"})
    EXPECT_EQ(KZCheckPageRange(bad, 0, 0), 0u) << bad;
  EXPECT_EQ(KZCheckPageRange(nullptr, 0, 0), 0u);
  std::string many;
  // 65 single pages, one span more than the 64 allowed.
  for (int i = 1; i <= 65; ++i) many += (i > 1 ? "," : "") + std::to_string(i);
  EXPECT_EQ(KZCheckPageRange(many.c_str(), 0, 0), 0u) << "more than 64 spans";
}

TEST(EngineEntries, JobDialogsRefuseAPathLongerThanTheirBuffer) {
  EngineFixture f;
  w::DialogScript script;
  JobDialogParams open(f.main->m_hWnd, nullptr);
  JobDialogParams save(f.main->m_hWnd, ".kzf");
  char path[kJobPathBufferSize];
  // "/tmp/" has 5 characters, so this path is kJobPathBufferSize - 1 characters long and fills the
  // buffer with its terminating zero; one character more no longer fits.
  std::string fits = "/tmp/" + std::string(kJobPathBufferSize - 1 - 5, 'a');
  std::string tooLong = fits + "b";
  // The four answers serve the four dialogs below in order, and the empty answer cancels.
  script.answerFileDialog(fits);
  script.answerFileDialog(tooLong);
  script.answerFileDialog("/tmp/Neuer Auftrag");
  script.answerFileDialog("");
  EXPECT_EQ(KZOpenJobDialog("", "Druckauftrag", path, 0, open.data()), 1u);
  EXPECT_EQ(std::string(path), fits);
  // The path that is too long is refused, and the buffer is left as an empty string rather than
  // cut.
  EXPECT_EQ(KZOpenJobDialog("", "Druckauftrag", path, 0, open.data()), 0u);
  EXPECT_STREQ(path, "");
  EXPECT_EQ(KZSaveJobDialog("", "Druckauftrag", path, 0, save.data()), 1u);
  // The save dialog adds the default extension to a name that has none.
  EXPECT_STREQ(path, "/tmp/Neuer Auftrag.kzf");
  EXPECT_EQ(KZSaveJobDialog("", "Druckauftrag", path, 0, save.data()), 0u) << "cancelled";
  int boxes = 0;
  for (auto& e : script.log())
    if (e.kind == w::DialogLogEntry::MessageBox) {
      ++boxes;
      EXPECT_NE(e.text.find("zu lang"), std::string::npos);
    }
  // Only the refused path brought a message box.
  EXPECT_EQ(boxes, 1);
  // A block of another size is refused without a dialog.
  std::uint8_t junk[64] = {};
  // The leading size field holds 10, not the size of a real block.
  writeU16(junk, 10);
  std::size_t before = script.log().size();
  EXPECT_EQ(KZOpenJobDialog("", "", path, 0, junk), 0u);
  EXPECT_EQ(script.log().size(), before);
}

TEST(EngineEntries, EngineBoxesAreDialogsOfTheResourceLibrary) {
  EngineFixture f;
  w::DialogScript script;
  std::string seen;
  // Each answer runs when the box with that template opens, reads its items and clicks a button.
  script.answer(kDlgAbout, [&](w::CDialog& d) {
    seen = d.GetDlgItemText(kBoxLine1) + "|" + d.GetDlgItemText(kBoxLine2);
    w::user::click(d, w::IDOK);
  });
  EXPECT_EQ(KZAboutDialog(f.main->m_hWnd, "Kessbor Druckvorschau", "Copyright", 0, 0, 118, 0, 0), 1u);
  EXPECT_EQ(seen, "Kessbor Druckvorschau|Copyright");
  script.answer(kDlgZoom, [](w::CDialog& d) {
    w::user::typeText(d, kBoxEdit, "250");
    w::user::click(d, w::IDOK);
  });
  // The typed zoom is written to the configuration file.
  EXPECT_EQ(KZZoomDialog(f.main->m_hWnd, 0, 6, 6, 0, 0), 1u);
  EXPECT_NE(readFile(f.configPath).find("zoom.default = 250"), std::string::npos);
  script.answer(kDlgPdfPrinter, [](w::CDialog& d) {
    w::user::typeText(d, kBoxEdit, "/tmp/anderer Ordner");
    w::user::click(d, w::IDOK);
  });
  EXPECT_EQ(KZPDFPrinterDialog(f.main->m_hWnd, 0, 6, 6, 0, 0), 1u);
  EXPECT_EQ(Engine::get().output().pdfFolder(), "/tmp/anderer Ordner");
  // A folder in the home folder written as the settings file's default is written.
  script.answer(kDlgPdfPrinter, [](w::CDialog& d) {
    w::user::typeText(d, kBoxEdit, "~/Kessbor-PDF/Listen");
    w::user::click(d, w::IDOK);
  });
  EXPECT_EQ(KZPDFPrinterDialog(f.main->m_hWnd, 0, 6, 6, 0, 0), 1u);
  EXPECT_NE(readFile(f.configPath).find("pdf.folder = ~/Kessbor-PDF/Listen"), std::string::npos);
  // The folder in use has the home folder written out, while the file keeps the ~ form.
  EXPECT_EQ(Engine::get().output().pdfFolder(), std::string(std::getenv("HOME")) + "/Kessbor-PDF/Listen");
  // Tool 1001 reads the configuration again: the panel then sees the new feature list.
  writeFile(f.configPath, "features = 3\n");
  script.answer(kDlgTool, [&](w::CDialog& d) {
    seen = d.GetWindowText() + "|" + d.GetDlgItemText(kBoxLine1);
    w::user::click(d, w::IDOK);
  });
  EXPECT_EQ(KZPanelDialog1001(f.main->m_hWnd, 0, 6, 6, 0, 0, 0), 1u);
  // The box's caption is the tool's own, from the resource library.
  EXPECT_EQ(seen.substr(0, seen.find('|')), "Funktionen");
  // After the reload only feature 3 is offered.
  EXPECT_EQ(KZFeatureAvailable(0, 3, 0, 5, 0x2403, 0, 0), 1u);
  EXPECT_EQ(KZFeatureAvailable(0, 4, 0, 5, 0x2403, 0, 0), 0u);
  script.answer(kDlgTool, [](w::CDialog& d) { w::user::click(d, w::IDCANCEL); });
  // Cancelling the box makes the entry answer 0.
  EXPECT_EQ(KZPanelDialog1002(f.main->m_hWnd, 0, 6, 6, 0, 0), 0u);
  // The command dialog shows the preview that the block names.
  HostView* v = openSample(f);
  ASSERT_NE(v, nullptr);
  // Turns to page 2 so the box shows a page other than the first.
  PreviewDlgHook(v->m_hWnd, w::WM_COMMAND, kCmdNextPage, 0);
  script.answer(kDlgCommand, [&](w::CDialog& d) {
    seen = d.GetDlgItemText(kBoxLine2);
    w::user::click(d, w::IDOK);
  });
  // The block names the preview by its handle.
  CommandDialogBlock block(v->handle);
  EXPECT_EQ(KZCommandDialog(v->m_hWnd, block.bytes.data(), 0), 1u);
  EXPECT_EQ(seen, "Seite 2 von 4");
  writeU16(block.bytes.data(), 29);
  EXPECT_EQ(KZCommandDialog(v->m_hWnd, block.bytes.data(), 0), 0u) << "a block of another size";
  EXPECT_TRUE(script.problems().empty());
}

}  // namespace
}  // namespace print::engine
