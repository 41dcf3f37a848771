// A process of another user that stays while a test goes on: it says what it did through one
// pipe and waits for the word to go on through another; the test may kill it instead. Acting as
// another user needs root, so the tests that use it skip otherwise.
//
//   Peer bert(41002, 41000, {41000}, 002, [&](Peer& me) { me.say(tryTheLock() ? "L" : "-"); me.awaitWord(); });
//   EXPECT_EQ(bert.hear(1), "L");
//   bert.goOn();
//
// asUser runs a body to its end as another user and answers what it returned:
//
//   EXPECT_EQ(asUser(41002, 41000, {41000}, 002, [&] { return tryTheLock() ? "L" : "-"; }), "L");
#pragma once

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

class Peer {
 public:
  using Body = std::function<void(Peer&)>;
  Peer(uid_t uid, gid_t gid, std::vector<gid_t> groups, mode_t mask, const Body& body) {
    int up[2], down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(up[0]);
      ::close(down[1]);
      up_ = up[1];
      down_ = down[0];
      if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
          ::setresuid(uid, uid, uid) != 0) {
        say("!ids");
        ::_exit(1);
      }
      ::umask(mask);
      body(*this);
      ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    up_ = up[0];
    down_ = down[1];
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  ~Peer() {
    ::close(up_);
    ::close(down_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  // In the peer.
  void say(const std::string& text) { (void)!::write(up_, text.data(), text.size()); }
  void awaitWord() {
    char c;
    (void)!::read(down_, &c, 1);
  }
  // Whether the word to go on has come (without waiting for it).
  bool told() {
    struct pollfd p {down_, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  }
  // In the test: what the peer said (`n` bytes), the word to go on, everything it says until it ends.
  std::string hear(std::size_t n) {
    std::string out(n, '\0');
    std::size_t got = 0;
    for (ssize_t r; got < n && (r = ::read(up_, out.data() + got, n - got)) > 0;) got += static_cast<std::size_t>(r);
    out.resize(got);
    return out;
  }
  // A line the peer said, without its end.
  std::string hearLine() {
    std::string out;
    char c;
    while (::read(up_, &c, 1) == 1 && c != '\n') out += c;
    return out;
  }
  void goOn() { (void)!::write(down_, "x", 1); }
  std::string rest() {
    std::string out;
    char buf[256];
    for (ssize_t r; (r = ::read(up_, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(r));
    return out;
  }
  void kill() { ::kill(pid_, SIGKILL); }

 private:
  pid_t pid_ = -1;
  int up_ = -1, down_ = -1;
};

// Runs `body` in a forked process as `uid` with group `gid` and `groups`, under `mask`; returns
// what the body returned, or "!ids" when the ids could not be taken.
inline std::string asUser(uid_t uid, gid_t gid, std::vector<gid_t> groups, mode_t mask,
                          const std::function<std::string()>& body) {
  Peer peer(uid, gid, std::move(groups), mask, [&](Peer& me) { me.say(body()); });
  return peer.rest();
}

}  // namespace test_support
