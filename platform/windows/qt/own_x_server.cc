#include "platform/windows/qt/own_x_server.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <QBuffer>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include "platform/door/io.h"
#include "platform/door/open.h"
#include "platform/door/own_folder.h"
#include "platform/door/replace.h"
#include "platform/door/system_error.h"

// The door's "it worked", named before Xlib's macro None hides the enumerator's name.
namespace {
constexpr platform::door::Why kDoorDone = platform::door::Why::None;
}  // namespace

// Xlib last: its macros (None, Bool, Status, ...) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace platform::windows::qt {

namespace {

namespace fs = std::filesystem;
namespace door = platform::door;
using Clock = std::chrono::steady_clock;

constexpr const char* kChildMark = "TARMIK_OWN_X_SERVER";
constexpr int kStartSeconds = 20;

// Set by SIGTERM, SIGINT or SIGHUP in the supervising process: the child is told to end, and the
// servers are stopped before the process ends.
volatile sig_atomic_t g_stopping = 0;

void onStop(int) { g_stopping = 1; }

void catchStops() {
  struct sigaction sa {};
  sa.sa_handler = onStop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: waiting for the child is interrupted
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

std::string& missingReason() {
  static std::string reason;
  return reason;
}

std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t at = 0;
  while (at <= dirs.size()) {
    std::size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = fs::path(dirs.substr(at, end - at)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    at = end + 1;
  }
  return "";
}

// Makes the file `name` in the folder `dir` with `text` and `mode`; false when it cannot.
bool writeNewFile(int dir, const std::string& name, const std::string& text, mode_t mode) {
  door::Opened f;
  return door::createFileAt(dir, name, mode, f) == kDoorDone && ::fchmod(f.fd.get(), mode) == 0 &&
         door::writeAll(f.fd.get(), text.data(), text.size());
}

// Starts `argv` with its output in the new file `log` of the folder `dir` and an empty standard
// input; it gets SIGTERM when this process dies. `keepFd` stays open in it (the display pipe of
// Xvfb).
pid_t start(const std::vector<std::string>& argv, int dir, const std::string& log, const std::vector<std::string>& env,
            int keepFd = -1) {
  door::Opened out;
  door::createFileAt(dir, log, 0600, out);  // without it the output is lost, nothing else
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(127);
  ::setpgid(0, 0);  // the test's keys (Ctrl+C in a terminal) go to the test, not to the servers
  if (out.fd) {
    ::dup2(out.fd.get(), 1);
    ::dup2(out.fd.get(), 2);
  }
  int in[2];
  if (::pipe(in) == 0) {  // at its end at once, like /dev/null
    ::close(in[1]);
    ::dup2(in[0], 0);
  }
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keepFd) ::close(fd);
  for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  std::fprintf(stderr, "%s: %s lässt sich nicht starten (%s)\n", program_invocation_short_name, args[0],
               platform::door::systemErrorText(errno).c_str());
  ::_exit(127);
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  auto end = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < end) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Xvfb and fluxbox, for the life of the object.
class Servers {
 public:
  // The servers stop first; then their home goes with what they wrote there.
  ~Servers() {
    stop(wm_);
    stop(x_);
  }

  // False with `why` set when a server could not be started.
  bool startAll(const std::string& xvfb, const std::string& fluxbox, std::string* why) {
    if (own_.make("/tmp", "tarmik-x") != kDoorDone) return fail(why, "kein Verzeichnis für die Dateien des X-Servers");
    home_ = own_.path();
    if (!startX(xvfb, why)) return false;
    return startWindowManager(fluxbox, why);
  }
  const std::string& display() const { return display_; }

 private:
  bool fail(std::string* why, const std::string& text) {
    *why = text;
    return false;
  }

  bool startX(const std::string& xvfb, std::string* why) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return fail(why, "keine Pipe für Xvfb");
    x_ = start({xvfb, "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                "-noreset"},
               own_.fd(), "xvfb.log", {}, pipeFds[1]);
    ::close(pipeFds[1]);
    std::string number;
    auto end = Clock::now() + std::chrono::seconds(kStartSeconds);
    while (Clock::now() < end && number.find('\n') == std::string::npos) {
      pollfd p{pipeFds[0], POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char buf[16];
      ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    if (number.find('\n') == std::string::npos)
      return fail(why, "Xvfb ist nicht angelaufen (seine Ausgabe steht in " + home_ + "/xvfb.log)");
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
  }

  // fluxbox in a home of its own, without its toolbar, and with a wallpaper setter that does
  // nothing (the real one, finding no program to set a wallpaper with, opens a message window).
  bool startWindowManager(const std::string& fluxbox, std::string* why) {
    if (door::makeFolder(home_ + "/.fluxbox", 0700) != kDoorDone ||
        door::makeFolder(home_ + "/bin", 0700) != kDoorDone ||
        !writeNewFile(own_.fd(), ".fluxbox/init", "session.screen0.toolbar.visible: false\n", 0600) ||
        !writeNewFile(own_.fd(), "bin/fbsetbg", "#!/bin/sh\nexit 0\n", 0700))
      return fail(why, "cannot write the window manager's files in " + home_);
    const char* path = std::getenv("PATH");
    wm_ = start({fluxbox, "-rc", home_ + "/.fluxbox/init"}, own_.fd(), "fluxbox.log",
                {"HOME=" + home_, "DISPLAY=" + display_, "PATH=" + home_ + "/bin:" + (path ? path : "/usr/bin:/bin")});
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) return fail(why, "der neue X-Server " + display_ + " lässt sich nicht öffnen");
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    bool up = false;
    auto end = Clock::now() + std::chrono::seconds(kStartSeconds);
    while (!up && Clock::now() < end) {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                             &data) == Success && count > 0)
        up = true;
      if (data) XFree(data);
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(d);
    if (!up) return fail(why, "fluxbox ist nicht angelaufen (seine Ausgabe steht in " + home_ + "/fluxbox.log)");
    return true;
  }

  door::OwnFolder own_;
  std::string home_;
  std::string display_;
  pid_t x_ = -1;
  pid_t wm_ = -1;
};

// A child process on the server `display` (DISPLAY set, QT_QPA_PLATFORM=xcb) that ends when this
// process dies; 0 in the child, its pid (or -1) here. With `out` its standard output goes there.
pid_t forkOnDisplay(const std::string& display, int out = -1) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::signal(sig, SIG_DFL);
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  ::setenv("DISPLAY", display.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  ::setenv(kChildMark, display.c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");
  if (out >= 0) ::dup2(out, 1);
  return 0;
}

// The child's exit code (1 when a signal ended it); with `out`, what it wrote to `outFd` first.
int waitChild(pid_t pid, int outFd = -1, std::string* out = nullptr) {
  if (pid < 0) return 1;
  if (out) {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(outFd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) out->append(buf, static_cast<std::size_t>(n));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    if (g_stopping) ::kill(pid, SIGTERM);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  std::fprintf(stderr, "%s: der Kindprozess endete durch Signal %d\n", program_invocation_short_name,
               WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return 1;
}

// The test executable once more, in a child process, on the server `display`; with `out` its
// standard output is read into it.
int runChild(const std::vector<std::string>& argv, const std::string& display, std::string* out = nullptr) {
  int pipeFds[2] = {-1, -1};
  if (out && ::pipe(pipeFds) != 0) return 1;
  pid_t pid = forkOnDisplay(display, pipeFds[1]);
  if (pid == 0) {
    if (out) {
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv("/proc/self/exe", args.data());
    std::fprintf(stderr, "%s: die Tests lassen sich nicht noch einmal starten (%s)\n", program_invocation_short_name,
                 platform::door::systemErrorText(errno).c_str());
    ::_exit(127);
  }
  if (out) ::close(pipeFds[1]);
  int code = waitChild(pid, pipeFds[0], out);
  if (out) ::close(pipeFds[0]);
  return code;
}

// Xvfb and fluxbox started, or false with the reason on stderr (`missing` set when Xvfb is not
// installed at all).
bool startServers(Servers& servers, bool* missing) {
  *missing = false;
  catchStops();
  std::string xvfb = findProgram("Xvfb");
  if (xvfb.empty()) {
    *missing = true;
    std::fprintf(stderr, "%s: Xvfb ist nicht installiert (scripts/deps.sh installiert es)\n", program_invocation_short_name);
    return false;
  }
  std::string fluxbox = findProgram("fluxbox");
  if (fluxbox.empty()) {
    std::fprintf(stderr, "%s: fluxbox ist nicht installiert (scripts/deps.sh installiert es)\n",
                 program_invocation_short_name);
    return false;
  }
  std::string why;
  if (!servers.startAll(xvfb, fluxbox, &why)) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
    return false;
  }
  std::fflush(nullptr);
  return true;
}

// The names of the tests that the arguments select, as the child lists them.
std::vector<std::string> selectedTests(std::vector<std::string> argv, const std::string& display) {
  argv.push_back("--gtest_list_tests");
  std::string listing;
  std::vector<std::string> names;
  if (runChild(argv, display, &listing) != 0) return names;
  std::string suite;
  std::size_t at = 0;
  while (at < listing.size()) {
    std::size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(at, end - at);
    at = end + 1;
    std::string word = line.substr(0, line.find(" #"));
    while (!word.empty() && word.back() == ' ') word.pop_back();
    if (word.empty()) continue;
    if (word[0] != ' ') suite = word;
    else names.push_back(suite + word.substr(word.find_first_not_of(' ')));
  }
  return names;
}

Display* display() {
  static Display* d = XOpenDisplay(nullptr);
  return d;
}

}  // namespace

const std::string& OwnXServerMissing() { return missingReason(); }

int RunTestsOnOwnXServer(int argc, char** argv) {
  std::vector<std::string> original(argv, argv + argc);
  ::testing::InitGoogleTest(&argc, argv);
  if (std::getenv(kChildMark) || ::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  Servers servers;
  bool missing = false;
  if (!startServers(servers, &missing)) {
    if (!missing) return 1;
    missingReason() = "Xvfb ist nicht installiert: die Tests auf einem X-Server entfallen";
    return RUN_ALL_TESTS();
  }
  // Each test in a process of its own, as CTest runs them: a program's second start in one
  // process would meet what Qt kept of its first.
  std::vector<std::string> failed;
  std::vector<std::string> tests = selectedTests(original, servers.display());
  for (const std::string& test : tests) {
    if (g_stopping) break;
    std::vector<std::string> args = original;
    args.push_back("--gtest_filter=" + test);
    if (runChild(args, servers.display()) != 0) failed.push_back(test);
  }
  for (const std::string& test : failed) std::printf("FAILED: %s\n", test.c_str());
  std::printf("%zu passed, %zu failed\n", tests.size() - failed.size(), failed.size());
  return failed.empty() ? 0 : 1;
}

int RunOnOwnXServer(const std::function<int()>& body) {
  Servers servers;
  bool missing = false;
  if (!startServers(servers, &missing)) return 1;
  pid_t pid = forkOnDisplay(servers.display());
  if (pid == 0) {
    int code = body();
    std::fflush(nullptr);
    ::_exit(code);
  }
  return waitChild(pid);
}

std::vector<std::string> MouseAt(const QWidget* widget, QPoint local, const std::vector<std::string>& then) {
  QRect r = ScreenRect(widget, QRect(local, QSize(1, 1)));
  std::vector<std::string> words{"mousemove", std::to_string(r.x()), std::to_string(r.y())};
  words.insert(words.end(), then.begin(), then.end());
  return words;
}

QRect ScreenRect(const QWidget* widget, const QRect& local) {
  Display* d = display();
  const QWidget* top = widget ? widget->window() : nullptr;
  if (!d || !top || !top->windowHandle()) return QRect();
  QPoint inTop = widget->mapTo(top, local.topLeft());
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(d, static_cast<Window>(top->winId()), DefaultRootWindow(d), inTop.x(), inTop.y(), &x, &y,
                        &child);
  return QRect(QPoint(x, y), local.size());
}

QImage GrabScreen(const QRect& area) {
  Display* d = display();
  if (!d || area.isEmpty()) return QImage();
  XSync(d, False);
  XImage* img = XGetImage(d, DefaultRootWindow(d), area.x(), area.y(), static_cast<unsigned>(area.width()),
                          static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
  if (!img) return QImage();
  QImage out(area.width(), area.height(), QImage::Format_RGB32);
  bool direct = img->bits_per_pixel == 32 && img->red_mask == 0xFF0000 && img->green_mask == 0xFF00 &&
                img->blue_mask == 0xFF && img->byte_order == LSBFirst;
  for (int y = 0; y < area.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    if (direct) {
      std::memcpy(line, img->data + static_cast<std::ptrdiff_t>(y) * img->bytes_per_line,
                  static_cast<std::size_t>(area.width()) * 4);
      for (int x = 0; x < area.width(); ++x) line[x] |= 0xFF000000u;
    } else {
      for (int x = 0; x < area.width(); ++x) line[x] = static_cast<QRgb>(XGetPixel(img, x, y)) | 0xFF000000u;
    }
  }
  XDestroyImage(img);
  return out;
}

bool SaveScreen(const std::string& file) {
  Display* d = display();
  if (!d) return false;
  QImage shot = GrabScreen(QRect(0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))));
  if (shot.isNull()) return false;
  // Encoded here, written through the door (a new file that replaces the old one only complete).
  QByteArray bytes;
  QBuffer buffer(&bytes);
  const std::string base = door::baseOf(file);
  const std::string format = base.find('.') == std::string::npos ? "png" : base.substr(base.rfind('.') + 1);
  if (!buffer.open(QIODevice::WriteOnly) || !shot.save(&buffer, format.c_str())) return false;
  return door::replaceFileWith(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))) ==
         kDoorDone;
}

bool ScreenChanges(const QRect& area, const QImage& before, int ms, const std::function<void()>& work) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  do {
    work();
    if (GrabScreen(area) != before) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (Clock::now() < end);
  return false;
}

QImage SettledScreen(const QRect& area, int quietMs, int ms, const std::function<void()>& work) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  QImage last = GrabScreen(area);
  auto since = Clock::now();
  while (Clock::now() < end) {
    work();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QImage now = GrabScreen(area);
    if (now != last) {
      last = now;
      since = Clock::now();
    } else if (Clock::now() - since >= std::chrono::milliseconds(quietMs)) {
      break;
    }
  }
  return last;
}

std::string WindowTitle(const QWidget* widget) {
  Display* d = display();
  const QWidget* top = widget ? widget->window() : nullptr;
  if (!d || !top || !top->windowHandle()) return "";
  XSync(d, False);
  Atom name = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(d, static_cast<Window>(top->winId()), name, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success && data && format == 8)
    title.assign(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  return title;
}

bool XDoTool(const std::vector<std::string>& args) {
  std::vector<std::string> all{"xdotool"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform::windows::qt
