// What a hostile user can put at a name where a program expects a regular file: a FIFO, a socket,
// a folder, a device node, a link, a second name of another file. Tests plant them with raw
// calls, which is why this lives below every layer.
//
//   if (!test_support::plant(test_support::Planted::Fifo, dir.file("FX01.DAT-journal"))) GTEST_SKIP();
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace test_support {

enum class Planted { File, Fifo, Socket, Folder, Device, Link, HardLink };

// Makes `what` at `path`; a link or second name points to `elsewhere`, made as a file first.
// False where this user cannot make it (a device node needs root).
inline bool plant(Planted what, const std::string& path, const std::string& elsewhere = {}) {
  auto file = [](const std::string& p) { return static_cast<bool>(std::ofstream(p, std::ios::binary) << "x"); };
  switch (what) {
    case Planted::File: return file(path);
    case Planted::Fifo: return ::mkfifo(path.c_str(), 0666) == 0;
    case Planted::Socket: {
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      if (path.size() >= sizeof a.sun_path) return false;
      int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (s < 0) return false;
      std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
      bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(s);
      return ok;
    }
    case Planted::Folder: return ::mkdir(path.c_str(), 0777) == 0;
    case Planted::Device: return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;  // like /dev/null
    case Planted::Link: return file(elsewhere) && ::symlink(elsewhere.c_str(), path.c_str()) == 0;
    case Planted::HardLink: return file(elsewhere) && ::link(elsewhere.c_str(), path.c_str()) == 0;
  }
  return false;
}

}  // namespace test_support
