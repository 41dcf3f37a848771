// The base menus cover every catalogue: for installations that between them run every catalogue
// procedure, each entry of the menu file is reached from the top menu through submenu entries, and
// no base entry takes the key of a catalogue entry.
#include "mkdemo/demo_installation.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "mkdemo/rebuild_files.h"
#include "records/field.h"
#include "records/menu_files.h"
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
  EXPECT_EQ(error, dir + "/file ist kein Verzeichnis");

  // With Existing::Replace (mkdemo --replace) the installation is made over it.
  ASSERT_TRUE(writeDemoInstallation(dir, &error, "TARMIK", Existing::Replace)) << error;
  EXPECT_EQ(rfutil::readAll(dir + "/FM70.DAT", rfutil::Order::Stored).size(), 6u);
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
  for (const char* program : {"packf52", "packf70", "packacc", "packmbr"}) {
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
