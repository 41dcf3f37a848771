// qorctl32_xbench [TURNS]: how long a page turn takes until the X server shows the new page.
// qorctl32 (with the real engine) runs on an X server of its own (Xvfb with fluxbox) with the
// sample job; each turn is the command Nächste / Vorherige Seite (as PgDn and PgUp send it), and
// its time runs from the command until the page area that the X server shows differs from before,
// looked at by reading the screen from the X server (every few milliseconds, so a figure includes
// up to one look's delay). Two windows: the preview at the main window's default size (800 x 600)
// at 100 %, and maximised in a maximised main window at 200 %. Target: within one frame (16 ms).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QWidget>

#include "platform/windows/afx.h"
#include "platform/windows/qt/own_x_server.h"
#include "platform/windows/qt/qt_peer.h"
#include "print/engine/real/config.h"
#include "print/preview/mainfrm.h"
#include "print/preview/prevfram.h"
#include "print/preview/prevview.h"
#include "print/preview/qorctl2.h"
#include "testing/measure.h"
#include "testing/scratch_folder.h"

namespace {

namespace x = platform::windows::qt;
using namespace print::preview;


struct Bench {
  x::QtPeer* peer;
  CPrevApp app;

  void work() { peer->processEvents(); }
  template <class F>
  bool waitFor(F done, int limitMs) {
    return peer->processEventsUntil(done, limitMs, 5);
  }
  std::string pane(UINT id) {
    CStatusBar& bar = app.m_pMainFrame->m_wndStatusBar;
    return bar.GetPaneText(bar.CommandToIndex(id));
  }
  // The page area of the active preview on the screen: its preview control less the scroll bars.
  QRect pageArea() {
    CMDIChildWnd* child = app.m_pMainFrame->MDIGetActive();
    CView* view = child ? child->GetActiveView() : nullptr;
    CWnd* control = view ? view->GetDlgItem(kPreviewControlId) : nullptr;
    QWidget* c = control ? peer->widgetFor(control->m_hWnd) : nullptr;
    if (!c) return QRect();
    for (QWidget* kid : c->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (!qobject_cast<QScrollBar*>(kid)) return x::ScreenRect(kid, kid->rect());
    return QRect();
  }

  // `turns` page turns back and forth over the job's pages; prints the times.
  void measure(const char* what, int turns) {
    QRect area = pageArea();
    std::vector<double> times;
    int missed = 0;
    bool forward = true;
    for (int i = 0; i < turns; ++i) {
      QImage before = x::SettledScreen(area, 100, 2000, [this] { work(); });
      CPrevView* view = dynamic_cast<CPrevView*>(app.m_pMainFrame->GetActiveView());
      if (!view) break;
      if (view->m_nCurrentPage >= view->m_nPageCount) forward = false;
      if (view->m_nCurrentPage <= 1) forward = true;
      bench::Stopwatch turn;
      app.m_pMainFrame->SendCommand(forward ? kCmdNextPage : kCmdPreviousPage);
      bool shown = false;
      while (!shown && turn.seconds() < 2) {
        work();
        shown = x::GrabScreen(area) != before;
      }
      if (shown) times.push_back(turn.milliseconds());
      else ++missed;
    }
    bench::Stopwatch look;
    for (int i = 0; i < 10; ++i) x::GrabScreen(area);
    double lookMs = look.milliseconds() / 10;
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times) sum += t;
    if (times.empty()) {
      std::printf("%s: die neue Seite erschien nie innerhalb von 2 s auf dem Bildschirm (%d Blätterschritte)\n", what, missed);
      return;
    }
    std::printf("%s: Umblättern, bis der X-Server die Seite zeigt: Median %.1f ms, Mittel %.1f ms, höchstens %.1f ms bei %zu Blätterschritten"
                " (Ziel < 16 ms; ein Blick auf den Seitenbereich von %d x %d braucht %.1f ms)%s\n",
                what, times[times.size() / 2], sum / static_cast<double>(times.size()), times.back(), times.size(),
                area.width(), area.height(), lookMs, missed ? ", EINIGE NIE GEZEIGT" : "");
  }

  int run(const std::string& job, int turns) {
    app.m_argv = {job};
    if (!app.InitInstance()) return 1;
    if (!waitFor([&] { return pane(kPanePage) == "1/4"; }, 5000)) {
      std::fprintf(stderr, "qorctl32_xbench: der Auftrag wurde nicht geöffnet\n");
      return 1;
    }
    measure("Hauptfenster 800 x 600, Vorschau bei 100 %", turns);

    app.m_pMainWnd->ShowWindow(SW_SHOWMAXIMIZED);
    app.m_pMainFrame->MDIGetActive()->ShowWindow(SW_SHOWMAXIMIZED);
    app.m_pMainFrame->SendCommand(kCmdZoomIn);  // 200 %
    if (!waitFor([&] { return pane(kPaneZoom) == "200%"; }, 5000)) return 1;
    measure("maximiert, Vorschau bei 200 %", turns);
    return 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  long count = bench::countArgument(argc, argv, 100, 1, 99999,
                                    "Aufruf: qorctl32_xbench [BLÄTTERSCHRITTE]\n"
                                    "  BLÄTTERSCHRITTE: 1 bis 99999 (Vorgabe 100)\n");
  if (count < 0) return 2;
  int turns = static_cast<int>(count);
  return x::RunOnOwnXServer([turns] {
    test_support::ScratchFolder home("qorctl32-xbench");
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    std::string config = home.file("qor30kzq.conf");
    if (!print::engine::Config::store(config, "zoom.table", "1")) return 1;
    setenv("KZ_ENGINE_CONFIG", config.c_str(), 1);
    static int qtArgc = 1;
    static char name[] = "qorctl32";
    static char* qtArgv[] = {name, nullptr};
    auto* peer = new x::QtPeer(qtArgc, qtArgv);  // lives until the process ends
    Bench bench{peer, {}};
    int code = bench.run(KZ_SAMPLE_JOB, turns);
    if (CWnd* w = bench.app.m_pMainWnd; w && w->m_hWnd) w->DestroyWindow();
    FlushDeferredDeletes();
    bench.app.ExitInstance();
    return code;
  });
}
