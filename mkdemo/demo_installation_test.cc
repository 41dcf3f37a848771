// The base menus cover every catalogue: for installations that between them run every catalogue
// procedure, each entry of the menu file is reached from the top menu through submenu entries, and
// no base entry takes the key of a catalogue entry.
#include "mkdemo/demo_installation.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <csignal>
#include <map>
#include <set>

#include "mkdemo/rebuild_files.h"
#include "platform/files/extfh.h"
#include "platform/files/fault_hooks.h"
#include "platform/files/keydef.h"
#include "records/field.h"
#include "records/menu_files.h"
#include "testing/interrupts.h"
#include "testing/scratch_folder.h"
#include "tools/installation/installation_files.h"
#include "tools/rftool/rfutil.h"

namespace demo {
namespace {

using tools::installation::demoSettings;
using tools::installation::readIndexedFile;

using M = records::MenuRecordLayout;

TEST(DemoData, BaseMenusLeadToEveryEntryOfEveryCatalogue) {
  struct Config {
    const char* type;
    const char* number;
    const char* memberVariant;
    const char* variant;
  } configs[] = {
      {"TARMIK", "00111", "N", "N"},  // members, federation orders, sports
      {"TARMIK", "10029", "N", "N"},  // members, census, the finance rows of that installation
      {"TARMIK", "00001", "J", "B"},  // addresses, federation reports, honours
      {"PELUNO", "20109", "J", "V"},  // federation clubs with that installation's rows
      {"PELUNO", "00001", "J", "B"},  // sports, federation import
      {"QUINTO", "00168", "J", "N"},  // travel with that installation's rows
      {"BRASEL", "30005", "J", "N"},  // orders, halls with that installation's rows
      {"GRAVIL", "00001", "N", "N"},  // the common catalogue alone
  };
  std::set<int> allMenus;
  for (const auto& c : configs) {
    auto settings = demoSettings(c.type);
    settings["installation_number"] = c.number;
    settings["member_variant"] = c.memberVariant;
    settings["variant"] = c.variant;
    std::string label = std::string(c.type) + " " + c.number + " " + c.memberVariant + c.variant;
    test_support::ScratchFolder folder("demo");
    const std::string dir = folder.path().string();
    std::string error;
    ASSERT_TRUE(writeInstallation(dir, settings, &error)) << label << ": " << error;

    std::map<int, std::vector<std::pair<int, bool>>> menus;  // menu -> (entry, opens a submenu)
    for (const auto& r : readIndexedFile(dir + "/FX01.DAT")) {
      records::ConstBytes rec(r.data(), r.size());
      int menu = static_cast<int>(records::packed(rec, M::MenuNumber).value_or(-1));
      int entry = static_cast<int>(records::packed(rec, M::EntryNumber).value_or(-1));
      if (menu == 0 && entry == 0) continue;
      menus[menu].push_back({entry, records::text(rec, M::EntryProgram) == "    "});
      allMenus.insert(menu);
    }
    std::set<int> opened{0};
    std::vector<int> todo{0};
    while (!todo.empty()) {
      int menu = todo.back();
      todo.pop_back();
      for (auto [entry, submenu] : menus[menu])
        if (submenu && opened.insert(entry).second) todo.push_back(entry);
    }
    for (const auto& [menu, entries] : menus)
      EXPECT_TRUE(opened.count(menu)) << label << ": menu " << menu << " cannot be reached";
  }
  // Every base entry is used by one of the installations.
  for (const auto& b : baseMenus()) EXPECT_TRUE(allMenus.count(b.opens)) << "base menu " << b.opens;
}

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Without --replace an installation replaces nothing: a folder that holds one of its files (here
// someone's FM70.DAT beside notes of his own) keeps it, and gets no other file either.
TEST(DemoData, AnExistingFileRefusesTheInstallation) {
  test_support::ScratchFolder folder("demo");
  const std::string dir = folder.path().string();
  std::ofstream(dir + "/FM70.DAT") << "Sätze von jemandem";
  std::ofstream(dir + "/notes.txt") << "Notizen";
  std::string error;
  EXPECT_FALSE(writeDemoInstallation(dir, &error, "TARMIK", Existing::Refuse));
  EXPECT_NE(error.find("FM70.DAT ist schon vorhanden"), std::string::npos) << error;
  EXPECT_EQ(contentOf(dir + "/FM70.DAT"), "Sätze von jemandem");
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"FM70.DAT", "notes.txt"}));

  std::ofstream(dir + "/file") << "x";
  EXPECT_FALSE(writeDemoInstallation(dir + "/file", &error, "TARMIK", Existing::Refuse));
  EXPECT_EQ(error, dir + "/file ist kein Verzeichnis; " + dir + "/file bleibt unverändert");

  // With Existing::Replace (mkdemo --replace) the installation is made over it.
  ASSERT_TRUE(writeDemoInstallation(dir, &error, "TARMIK", Existing::Replace)) << error;
  EXPECT_EQ(rfutil::readAll(dir + "/FM70.DAT", rfutil::Order::Stored).size(), 6u);
}

// What a folder holds: each name with its bytes (a folder as "<folder>"); empty when it is missing.
std::map<std::string, std::string> folderState(const std::string& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
    out[e.path().string()] = e.is_directory() && !e.is_symlink() ? "<folder>" : e.is_symlink() ? "<link>" : contentOf(e.path());
  return out;
}

// An interrupt that comes before the `nth` step; 0 steps counts how many there are.
using test_support::InterruptAt;

// Interrupted at its first step, in the middle, or while its files are being placed: a folder the
// run was to make is not there (nor the folder above it that it made), and an installation that
// --replace was to replace is as it was, byte for byte.
TEST(DemoData, AnInterruptedInstallationLeavesNothingOfItself) {
  test_support::ScratchFolder folder("demo");
  const std::string root = folder.path().string(), fresh = root + "/new/data", old = root + "/old";
  std::string error;
  ASSERT_TRUE(writeDemoInstallation(old, &error)) << error;
  const auto before = folderState(old);
  int steps = 0;
  ASSERT_TRUE(writeDemoInstallation(root + "/count", &error, "TARMIK", Existing::Refuse, InterruptAt{0, &steps}));
  ASSERT_GT(steps, 3);
  for (int nth : {1, steps / 2, steps}) {  // the last is asked once the files are placed
    int asked = 0;
    EXPECT_FALSE(writeDemoInstallation(fresh, &error, "TARMIK", Existing::Refuse, InterruptAt{nth, &asked}));
    EXPECT_EQ(error, "durch SIGINT unterbrochen; " + fresh + " ist nicht angelegt") << nth;
    EXPECT_FALSE(std::filesystem::exists(root + "/new")) << nth;
    asked = 0;
    EXPECT_FALSE(writeDemoInstallation(old, &error, "TARMIK", Existing::Replace, InterruptAt{nth, &asked}));
    EXPECT_EQ(error, "durch SIGINT unterbrochen; " + old + " bleibt unverändert") << nth;
    EXPECT_EQ(folderState(old), before) << nth;
  }
}

// A failure anywhere (here the close of a file, which a full disk fails) leaves nothing either,
// not even the folder the run made; the line names the file.
TEST(DemoData, AFailedInstallationLeavesNothingOfItself) {
  test_support::ScratchFolder folder("demo");
  const std::string dir = folder.path().string() + "/data";
  std::string error;
  for (int nth : {1, 8, 16}) {  // the first, a middle and the last file written on its own
    platform::files::testing::failNth(platform::files::FH_CLOSE, nth, records::kStatusIoError);
    EXPECT_FALSE(writeDemoInstallation(dir, &error));
    platform::files::testing::clearFailures();
    EXPECT_NE(error.find(dir + "/"), std::string::npos) << error;
    EXPECT_NE(error.find("(Status 30)"), std::string::npos) << error;
    EXPECT_NE(error.find("; " + dir + " ist nicht angelegt"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir)) << nth;
  }
}

// --replace looks at every name before it writes anything: a link (at a file or at its log), a
// folder at a file's name, a log without its file, or a file that someone uses refuses the whole
// installation.
TEST(DemoData, ReplaceRefusesALinkOrAnObstacleAtAnyNameBeforeItWrites) {
  test_support::ScratchFolder folder("demo");
  const std::string dir = folder.path().string();
  std::string error;
  ASSERT_TRUE(writeDemoInstallation(dir, &error)) << error;
  struct Case {
    const char* name;
    const char* what;  // link, folder or used
    const char* line;
  } cases[] = {
      {"FX00.DAT", "link", "/FX00.DAT ist ein Verweis; "},
      {"SUITE.CFG", "link", "/SUITE.CFG ist ein Verweis; "},
      {"FX02.DAT-wal", "link", "/FX02.DAT-wal ist ein Verweis; "},
      {"FM70.DAT", "folder", "/FM70.DAT ist keine gewöhnliche Datei; "},
      {"FM76.DAT", "stray log", "/FM76.DAT-wal ist schon vorhanden, ohne FM76.DAT; "},
      {"FX01.DAT", "used", "/FX01.DAT kann nicht ersetzt werden (Status 9/065: ist von einem anderen Prozess gesperrt); "},
  };
  for (const auto& c : cases) {
    const std::string path = dir + "/" + c.name, aside = dir + "/aside";
    std::string what = c.what;
    if (what != "used" && std::filesystem::exists(path)) std::filesystem::rename(path, aside);
    if (what == "link") std::filesystem::create_symlink("aside", path);
    if (what == "folder") std::filesystem::create_directory(path);
    if (what == "stray log") std::ofstream(path + "-wal") << "a log";
    std::vector<std::uint8_t> area(58);
    auto block = platform::files::buildKeyDefinitionBlock({{{0, 6}}});
    auto user = platform::files::indexedFile(path, area, block.data());
    if (what == "used") platform::files::EXTFH(platform::files::FH_OPEN_INPUT, user);
    const auto before = folderState(dir);
    EXPECT_FALSE(writeDemoInstallation(dir, &error, "TARMIK", Existing::Replace)) << c.name;
    EXPECT_EQ(error, dir + c.line + dir + " bleibt unverändert");
    EXPECT_EQ(folderState(dir), before) << c.name;
    if (what == "used") platform::files::EXTFH(platform::files::FH_CLOSE, user);
    if (what != "used") std::filesystem::remove(path);
    if (what == "stray log") std::filesystem::remove(path + "-wal");
    if (std::filesystem::exists(aside)) std::filesystem::rename(aside, path);
  }
  ASSERT_TRUE(writeDemoInstallation(dir, &error)) << error;
}

// mkdemo itself, stopped by Ctrl-C while it builds: one line, no folder, the end through SIGINT.
TEST(DemoData, MkdemoInterruptedEndsThroughTheSignalAndLeavesNoFolder) {
  test_support::ScratchFolder folder("demo");
  const std::string dir = folder.path().string() + "/data", err = folder.path().string() + "/err.txt";
  pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGINT, SIG_DFL);
    if (!std::freopen(err.c_str(), "w", stderr) || !std::freopen("/dev/null", "w", stdout)) _exit(3);
    ::execl(MKDEMO_BIN, "mkdemo", dir.c_str(), static_cast<char*>(nullptr));
    _exit(4);
  }
  // Its build folder shows that it is at work.
  bool building = test_support::interruptOnceThere(pid, dir + "/mkdemo.new");
  int status = 0;
  if (!building) ::waitpid(pid, &status, 0);
  ASSERT_TRUE(building) << "mkdemo ended before it built";
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(contentOf(err), "mkdemo: durch SIGINT unterbrochen; " + dir + " ist nicht angelegt\n");
  EXPECT_FALSE(std::filesystem::exists(dir));
}

// The demo's files for the reorganisation programs are what they expect: each program rebuilds
// them without a failure line, and makes its repairs.
TEST(DemoData, TheReorganisationProgramsRebuildTheDemoFiles) {
  test_support::ScratchFolder folder("demo");
  const std::string dir = folder.path().string(), work = dir + "/work", data = dir + "/data";
  std::filesystem::create_directories(work);
  std::string error;
  ASSERT_TRUE(writeDemoInstallation(data, &error, "TARMIK", Existing::Refuse)) << error;
  std::map<std::string, std::size_t> counts;
  for (const auto& f : rebuildFiles()) counts[f.name] = f.records.size();
  for (const char* program : {REBUILD_PROGRAMS}) {
    std::string cmd = "cd '" + data + "' && env 'TEMP$=" + work + "' " + REORG_BIN_DIR + "/" + program +
                      " </dev/null >/dev/null 2>'" + dir + "/err.txt'";
    int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << program;
    EXPECT_EQ(contentOf(dir + "/err.txt"), "") << program;
  }
  for (const auto& [name, count] : counts) {
    records::FileStatus st;
    auto stored = rfutil::readAll(data + "/" + name, rfutil::Order::Stored, &st);
    EXPECT_EQ(st, records::kStatusOk) << name;
    EXPECT_EQ(stored.size(), count) << name;
    EXPECT_EQ(stored, rfutil::readAll(data + "/" + name, rfutil::Order::Key)) << name << " not rebuilt in key order";
  }
  // packacc: each client's last booking number; packmbr: the century of a birth date.
  auto fm76 = rfutil::readAll(data + "/FM76.DAT", rfutil::Order::Key);
  ASSERT_EQ(fm76.size(), 2u);
  EXPECT_EQ(records::packed(fm76[0], {5, 4}), 5);
  EXPECT_EQ(records::packed(fm76[1], {5, 4}), 2);
  for (const auto& member : rfutil::readAll(data + "/FM01.DAT", rfutil::Order::Key))
    EXPECT_EQ(records::text(member, {318, 2}), "19");
}

}  // namespace
}  // namespace demo
