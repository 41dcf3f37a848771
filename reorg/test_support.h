// Test fixtures of the reorganisation programs: a data folder with its own work folder (TEMP$), files
// built through the record-file handler in a chosen stored order, reads in stored and in key order,
// and a Reorg whose screen, clock and failure lines are recorded.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/extfh.h"
#include "platform/files/fault_hooks.h"
#include "platform/files/keydef.h"
#include "reorg/rebuilt_files.h"
#include "reorg/reorg_peer.h"
#include "reorg/skeleton.h"
#include "testing/peer.h"
#include "testing/scratch_folder.h"
#include "tools/rftool/record_fixture.h"

namespace reorg::testing {

using Rec = std::vector<std::uint8_t>;
namespace files = platform::files;

// A fresh folder that is the current directory while it lives; TEMP$ names its "work" folder.
class DataFolder {
 public:
  DataFolder() : folder_("reorg-test", test_support::ScratchFolder::Enter) {
    std::filesystem::create_directory(work());
    setenv("TEMP$", work().c_str(), 1);
  }
  ~DataFolder() { files::testing::clearFailures(); }
  const std::filesystem::path& path() const { return folder_.path(); }
  std::filesystem::path work() const { return path() / "work"; }

 private:
  test_support::ScratchFolder folder_;
};

inline std::vector<std::string> keyTexts(const std::vector<std::string_view>& notation) {
  return {notation.begin(), notation.end()};
}

// Creates `name` with `keys`, holding `records` in this stored order.
inline void createFile(std::string_view name, std::size_t length,
                       const std::vector<std::string_view>& keys, const std::vector<Rec>& records) {
  rfutil::testing::makeRecordFile(std::string(name), length, keyTexts(keys), records);
}
inline void createFile(const FileLayout& layout, const std::vector<Rec>& records) {
  createFile(layout.name, layout.recordLength, layout.keys, records);
}

// The records in stored order (the data view); empty when the file does not open.
inline std::vector<Rec> storedOrder(std::string_view name) {
  return rfutil::readAll(std::string(name), rfutil::Order::Stored);
}
inline std::vector<Rec> storedOrder(const FileLayout& layout) { return storedOrder(layout.name); }

// Opens the file with its full key definitions and reads it in prime-key order; the status of
// the open in `openStatus`.
inline std::vector<Rec> keyOrder(const FileLayout& layout, records::FileStatus* openStatus = nullptr) {
  auto block = files::buildKeyDefinitionBlock(keyDefsOf(layout));
  Rec area(layout.recordLength);
  auto fcb = files::indexedFile(layout.name, area, block.data(), files::ACCESS_SEQUENTIAL);
  files::EXTFH(files::FH_OPEN_INPUT, fcb);
  if (openStatus) *openStatus = fcb.FCBStatus;
  std::vector<Rec> out;
  while (records::isOk(fcb.FCBStatus)) {
    files::EXTFH(files::FH_READ_NEXT, fcb);
    if (records::isOk(fcb.FCBStatus)) out.push_back(area);
  }
  files::EXTFH(files::FH_CLOSE, fcb);
  return out;
}

inline std::string fileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A record of `length` blanks with `text` at offset 0.
inline Rec rec(std::size_t length, std::string_view text) {
  Rec r(length, ' ');
  std::copy(text.begin(), text.end(), r.begin());
  return r;
}
inline void put(Rec& r, std::size_t offset, std::string_view text) {
  std::copy(text.begin(), text.end(), r.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Starts a program of REORG_BIN_DIR with its output and failure lines in files of the current
// folder; `budget` is the sort's setting (small: the sort spills).
inline pid_t startProgram(const char* program, const char* budget = nullptr) {
  pid_t pid = fork();
  if (pid == 0) {
    if (budget) setenv("TARMIK_SORT_BUDGET", budget, 1);
    int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    std::string path = std::string(REORG_BIN_DIR) + "/" + program;
    execl(path.c_str(), program, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

inline std::vector<std::string> filesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class RecordingScreen : public Screen {
 public:
  void Show(int row, int column, std::string_view text) override {
    shown.push_back({row, column, std::string(text)});
  }
  struct Shown {
    int row, column;
    std::string text;
  };
  std::vector<Shown> shown;
};

// A Reorg for tests: a clock that moves one second per reading, recorded screen and stderr lines.
class TestRun {
 public:
  explicit TestRun(std::string_view program = "test")
      : err_(std::tmpfile()),
        reorg_(std::make_unique<Reorg>(
            program, Progress::Message{}, Environment{&screen, [this] { return tick(); }, err_})) {}
  ~TestRun() { std::fclose(err_); }

  Reorg& reorg() { return *reorg_; }
  char ErrorFlag() { return ReorgPeer(*reorg_).ErrorFlag(); }  // " " or "J"
  std::vector<std::string> errLines() const {
    std::fflush(err_);
    std::rewind(err_);
    std::vector<std::string> lines;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, err_)) lines.emplace_back(buf);
    std::fseek(err_, 0, SEEK_END);
    return lines;
  }
  int clockReadings = 0;
  RecordingScreen screen;

 private:
  std::string tick() {
    int s = clockReadings++;
    char buf[16];
    std::snprintf(buf, sizeof buf, "1000%02d00", s % 60);
    return buf;
  }
  std::FILE* err_;
  std::unique_ptr<Reorg> reorg_;
};

// Runs `program` in a child process as the user and group `id` (with no other groups), on a Reorg
// for tests; returns its failure lines as one text, or "!ids" where the child could not run so.
template <typename Program>
std::string runAsUser(unsigned id, std::string_view name, Program program) {
  return test_support::asUser(id, id, {}, 022, [&] {
    std::string lines;
    TestRun run(name);
    program(run.reorg());
    for (const auto& l : run.errLines()) lines += l;
    return lines;
  });
}

// Gives the folder and its files to the user `uid` and the group `gid`, writable by both.
inline void giveFolder(const std::filesystem::path& folder, unsigned uid, unsigned gid) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    ASSERT_EQ(lchown(e.path().c_str(), uid, gid), 0) << e.path();
  ASSERT_EQ(chown(folder.c_str(), uid, gid), 0);
}

}  // namespace reorg::testing
