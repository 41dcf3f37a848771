// U009: loads ("L") and saves ("S") the user's profile. ProfileRecord (258 bytes): byte 0 the
// function, bytes 1-17 installation type, client, program; the rest is the profile itself.
// Profiles live in the file U009PROF.DAT of the data folder (suite.h), one line per user and key:
// "<user>|<bytes 1-17>|<bytes 18-257 in hex>". A load of a profile never saved blanks the rest.
// Neither the profile file nor its lock file is opened through a link; a new profile file replaces
// the old one by a rename, so a load reads one whole file and needs no lock. A save reads, changes
// and replaces the file under a write lock on U009PROF.LCK, which only those who may write the data
// folder (and so save profiles) can open: its mode is rw for each class that may write the folder,
// its group the folder's (set right by its owner at a save). A save that finds the lock held waits
// a little, then asks "Datei zur Zeit gesperrt - bitte warten!": W waits again, A or Esc gives the
// save up. A failure is shown in a box (the shell does not look at the result): a failed save every
// time, a failed load once per run and reason (the shell loads before every save, so the user hears
// of a profile that cannot be loaded at start and not again at each save).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/door/lock.h"
#include "platform/door/open.h"
#include "platform/door/why.h"
#include "platform/suite/box.h"
#include "platform/suite/suite.h"
#include "records/cp850.h"
#include "records/file_status.h"
#include "records/requests.h"
#include "records/screen_blocks.h"
#include "records/text.h"

namespace {

platform::suite::UnloadWitness witness{"U009"};

constexpr const char* kProfileFile = "U009PROF.DAT";
constexpr const char* kLockFile = "U009PROF.LCK";  // never replaced, so every writer locks the same file
constexpr std::chrono::milliseconds kPatience{2000};  // the wait for the lock before the question
using L = records::ProfileRecordLayout;
using B = records::BoxTextLayout;  // a box's text: the message line, then file id, operation and status

// The load failure told last in this run (the process outlives the unloads of U009).
constexpr const char* kToldLoadFailure = "TARMIK_SUITE_PROFILE_TOLD";

// Says in a box why the profile could not be loaded or saved.
void tellFailure(char function, const std::string& file, const std::string& why) {
  std::string text = std::string(function == 'S' ? "Profil nicht gespeichert: " : "Profil nicht geladen: ") +
                     file + " " + why;
  platform::suite::logLine("CALL U009 " + std::string(1, function) + " failed: " + file + " " + why);
  // A reason in brackets that the line has no room for is left to the log.
  if (records::toCp850(text).size() > B::MessageLine.length && text.rfind(" (") != std::string::npos)
    text.resize(text.rfind(" ("));
  if (function == 'L') {
    const char* told = std::getenv(kToldLoadFailure);
    if (told && text == told) return;
    ::setenv(kToldLoadFailure, text.c_str(), 1);
  }
  platform::suite::showBoxWithoutArea("BOX-FEHLER-OK", records::toCp850(text));
}

// The lock file of the saves, opened for reading and writing (made where missing): rw for each class
// that may write the data folder `folder`, nothing else, its group the folder's. One made by this
// user (or any, run as root) is set right when the folder's mode or group changed.
platform::door::Why openLock(const std::string& folder, platform::door::Opened& out) {
  namespace door = platform::door;
  door::Fd dir;
  struct stat folderSt {};
  if (door::Why w = door::openFolder(folder, dir, &folderSt); w != door::Why::None) return w;
  mode_t mode = 0600 | (folderSt.st_mode & S_IWGRP ? 0060 : 0) | (folderSt.st_mode & S_IWOTH ? 0006 : 0);
  if (door::Why w = door::openOrCreateFile(folder + "/" + kLockFile, door::Access::ReadWrite, mode, out);
      w != door::Why::None)
    return w;
  bool mine = out.st.st_uid == ::geteuid() || ::geteuid() == 0;
  if (mine && out.st.st_gid != folderSt.st_gid) (void)!::fchown(out.fd.get(), static_cast<uid_t>(-1), folderSt.st_gid);
  if (mine && (out.st.st_mode & 07777) != mode) (void)!::fchmod(out.fd.get(), mode);
  return door::Why::None;
}

// The write lock of a save: a bounded wait, then the question until it is had or given up. False
// when the user gave it up (or no screen could ask him).
bool lockForSave(int fd) {
  namespace door = platform::door;
  for (;;) {
    if (door::lockWithin(fd, door::LockKind::Exclusive, 0, 1, kPatience)) return true;
    if (door::waitsEnded()) return false;
    // The locked-file box as the shell shows it: the line, the file, "OPEN" and the lock status.
    std::string text = "Datei zur Zeit gesperrt - bitte warten! ";
    text.resize(B::MessageFile.offset, ' ');
    text += "U009 ";  // MessageFile
    text += "OPEN";   // MessageOperation
    text += static_cast<char>(records::kStatusFileLocked.first);
    text += static_cast<char>(records::kStatusFileLocked.second);
    platform::suite::logLine("CALL U009 S locked");
    if (platform::suite::showBoxWithoutArea("BOX-FEHLER-RC", text) != 'W') return false;
  }
}

// A save's lock, had (true) or given up after its failure was told (false).
bool lockedForSave(const std::string& folder, platform::door::Opened& lock) {
  namespace door = platform::door;
  if (door::Why w = openLock(folder, lock); w != door::Why::None) {
    tellFailure('S', kLockFile, door::reasonText(w, door::lastErrno()));
    return false;
  }
  if (!lockForSave(lock.fd.get())) {
    platform::suite::logLine("CALL U009 S given up");
    return false;
  }
  return true;
}

// How the line of this user's profile under the record's key begins: "<user>|<key in hex>|".
std::string linePrefix(records::ConstBytes rec) {
  return platform::suite::sessionUser() + "|" +
         records::hexText(rec.subspan(L::ProfileKey.offset, L::ProfileKey.length)) + "|";
}

// The lines of the profile file that are not empty.
std::vector<std::string> linesOf(const std::string& content) {
  std::vector<std::string> lines;
  std::istringstream in(content);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// "L": the profile of the line that begins with `prefix` into the record, or blanks where there
// is none (or none that reads as a profile).
int loadProfile(records::Bytes rec, const std::vector<std::string>& lines, const std::string& prefix) {
  bool found = false;
  for (const auto& l : lines) {
    if (l.rfind(prefix, 0) != 0) continue;
    auto body = records::hexBytes(std::string_view(l).substr(prefix.size()));
    if (body && body->size() == L::ProfileBody.length) {
      std::copy(body->begin(), body->end(), rec.begin() + static_cast<std::ptrdiff_t>(L::ProfileBody.offset));
      found = true;
      break;
    }
  }
  if (!found) records::fill(rec, L::ProfileBody, ' ');
  ::unsetenv(kToldLoadFailure);  // loadable again: a later failure is news
  platform::suite::logLine(std::string("CALL U009 L ") + (found ? "found" : "new"));
  return 0;
}

// "S": the record's profile in place of every line that begins with `prefix` (or as a new line
// at the end), the file replaced.
int saveProfile(records::ConstBytes rec, std::vector<std::string>& lines, const std::string& prefix,
                const std::string& profileFile) {
  std::string entry = prefix + records::hexText(rec.subspan(L::ProfileBody.offset, L::ProfileBody.length));
  bool replaced = false;
  for (auto& l : lines)
    if (l.rfind(prefix, 0) == 0) {
      l = entry;
      replaced = true;
    }
  if (!replaced) lines.push_back(entry);
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  std::string why;
  if (!platform::suite::replacePlainFile(profileFile, out, why)) {
    tellFailure('S', kProfileFile, why);
    return 1;
  }
  platform::suite::logLine("CALL U009 S " + std::string(records::text(rec, L::MenuValue)) + " " +
                           std::string(records::text(rec, L::ProfileCheckValue)));
  return 0;
}

}  // namespace

extern "C" int U009(int count, std::uint8_t** params) {
  using namespace platform::suite;
  if (count < 1 || !params[0]) return 1;
  records::Bytes rec(params[0], L::kSize);
  const char function = records::text(rec, L::Function).front();
  if (function != 'L' && function != 'S') return 1;
  const std::string prefix = linePrefix(rec);

  // A save's whole read-modify-write under an exclusive lock, so two shells never lose a profile.
  const std::string folder = dataFolder();
  const std::string profileFile = folder + "/" + kProfileFile;
  platform::door::Opened lock;
  if (function == 'S' && !lockedForSave(folder, lock)) return 1;
  std::string content, why;
  if (readPlainFile(profileFile, content, why) == PlainRead::Failed) {
    // Nothing is written beside a file that cannot be read: it would lose the other profiles.
    if (function == 'L') records::fill(rec, L::ProfileBody, ' ');
    tellFailure(function, kProfileFile, why);
    return 1;
  }
  std::vector<std::string> lines = linesOf(content);
  if (function == 'L') return loadProfile(rec, lines, prefix);
  return saveProfile(rec, lines, prefix, profileFile);  // the lock goes with its descriptor
}
