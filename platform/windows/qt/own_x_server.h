// Test support for tests that look at windows the way a user sees them: an X server of the test's
// own (Xvfb on a free display, with the fluxbox window manager), pictures of its screen taken from
// the server (never by asking a widget to paint itself), and the user's keys and mouse sent to the
// server (xdotool), so that they reach the program the way real ones do.
//
// A test executable of this kind has this main; each test calls SKIP_WITHOUT_OWN_X_SERVER() first:
//
//   int main(int argc, char** argv) { return platform::windows::qt::RunTestsOnOwnXServer(argc, argv); }
//
//   QRect area = ScreenRect(canvas, canvas->rect());
//   QImage before = GrabScreen(area);
//   XDoTool({"key", "Next"});
//   EXPECT_TRUE(ScreenChanges(area, before, 1000, [] { peer.processEvents(); }));
//
// RunTestsOnOwnXServer starts Xvfb and fluxbox, runs each selected test in a child process of its
// own (with DISPLAY set to the new server and QT_QPA_PLATFORM=xcb), as CTest would, and stops both
// servers when the children have ended, whichever way they ended; the servers also end when the
// supervising process is killed. Without Xvfb on the machine each test is skipped with a message;
// a server that does not come up fails the run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QRect>

class QWidget;

namespace platform::windows::qt {

int RunTestsOnOwnXServer(int argc, char** argv);
// Runs `body` in a child process on an X server of its own, as the tests run, and returns its exit
// code; 1, with the reason on stderr, when the servers cannot be started.
int RunOnOwnXServer(const std::function<int()>& body);

// Inside a test: skips it (GTEST_SKIP, with the reason) when the run has no X server of its own.
#define SKIP_WITHOUT_OWN_X_SERVER()                                      \
  do {                                                                   \
    if (!::platform::windows::qt::OwnXServerMissing().empty())           \
      GTEST_SKIP() << ::platform::windows::qt::OwnXServerMissing();      \
  } while (0)
// Why the tests run without their X server; empty while they have it.
const std::string& OwnXServerMissing();

// The part `local` of a widget (in the widget's coordinates) on the screen, as the X server
// places the widget's top-level window.
QRect ScreenRect(const QWidget* widget, const QRect& local);
// The pixels that the X server shows in `area` of the screen (null when it cannot be read).
QImage GrabScreen(const QRect& area);
// Saves the whole screen as a PNG file; false when it cannot be grabbed or written.
bool SaveScreen(const std::string& file);
// Runs `work` (the program's event processing) and looks at `area` again until it differs from
// `before` or `ms` milliseconds have passed; true when it changed.
bool ScreenChanges(const QRect& area, const QImage& before, int ms, const std::function<void()>& work);
// Runs `work` until `area` has shown the same pixels for `quietMs` milliseconds (at most `ms`).
QImage SettledScreen(const QRect& area, int quietMs, int ms, const std::function<void()>& work);

// The title that the X server holds for the top-level window of `widget` (its _NET_WM_NAME).
std::string WindowTitle(const QWidget* widget);

// Runs xdotool with the arguments on the test's X server and waits for it; false when it failed.
bool XDoTool(const std::vector<std::string>& args);
// xdotool's words that move the mouse to the point `local` of a widget on the screen, then `then`:
//   XDoTool(MouseAt(button, button->rect().center(), {"click", "1"}));
std::vector<std::string> MouseAt(const QWidget* widget, QPoint local, const std::vector<std::string>& then = {});

}  // namespace platform::windows::qt
