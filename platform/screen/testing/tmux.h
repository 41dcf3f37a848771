// Test helper: programs in a real terminal. A private tmux server (its own socket, no user
// configuration) runs detached sessions of a fixed size; keys go in with send-keys and the screen
// comes back with capture-pane. Tests skip when tmux is missing (TmuxServer::available()).
//
//   TmuxServer tmux("mpx01-test");
//   tmux.newSession("demo", 100, 30, "'mpx01demo; sleep 30'");
//   tmux.keys("demo", "Down Enter");
//   ASSERT_TRUE(tmux.waitFor("demo", {"Information"})) << tmux.last;
#pragma once

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>

namespace platform::screen::testing {

// Runs a shell command line and returns what it printed (stdout and stderr).
inline std::string runCommand(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  ::pclose(p);
  return out;
}

class TmuxServer {
 public:
  // Each server gets a socket of its own: a new one on the name of a server that is still shutting
  // down would start its session in the dying server.
  explicit TmuxServer(const std::string& socket)
      : tmux_("LC_ALL=C.UTF-8 tmux -u -f /dev/null -L " + socket + "-" + std::to_string(::getpid()) + "-" +
              std::to_string(serial()++)) {}
  ~TmuxServer() { runCommand(tmux_ + " kill-server"); }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  static bool available() { return !runCommand("command -v tmux").empty(); }

 private:
  static int& serial() {
    static int n = 0;
    return n;
  }

 public:

  // `command` is one shell word, already quoted for the shell.
  void newSession(const std::string& name, int width, int height, const std::string& command) {
    runCommand(tmux_ + " new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) +
               " -s " + name + " " + command);
  }
  void keys(const std::string& name, const std::string& keys) {
    runCommand(tmux_ + " send-keys -t " + name + " " + keys);
  }
  // Sends bytes as they are (escape sequences included), not as key names.
  void bytes(const std::string& name, std::string_view raw) {
    std::string hex;
    char buf[4];
    for (unsigned char c : raw) {
      std::snprintf(buf, sizeof buf, " %02x", c);
      hex += buf;
    }
    runCommand(tmux_ + " send-keys -t " + name + " -H" + hex);
  }
  // A value of the pane's format (tmux "display -p"), e.g. "#{alternate_on}".
  std::string format(const std::string& name, const std::string& fmt) {
    std::string out = runCommand(tmux_ + " display -p -t " + name + " '" + fmt + "'");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::string screen(const std::string& name) { return runCommand(tmux_ + " capture-pane -p -t " + name); }

  // Polls the screen until every text shows and none of `absent` does, or the time is up; the
  // last screen read stays in `last`.
  bool waitFor(const std::string& name, std::initializer_list<std::string> texts,
               std::initializer_list<std::string> absent = {},
               std::chrono::seconds timeout = std::chrono::seconds(10)) {
    auto until = std::chrono::steady_clock::now() + timeout;
    do {
      last = screen(name);
      bool ok = true;
      for (const auto& t : texts) ok = ok && last.find(t) != std::string::npos;
      for (const auto& t : absent) ok = ok && last.find(t) == std::string::npos;
      if (ok) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }

  std::string last;

  // The tmux command line of this server, for commands that have no helper here.
  const std::string& command() const { return tmux_; }

 private:
  std::string tmux_;
};

}  // namespace platform::screen::testing
