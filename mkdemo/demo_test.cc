// The demo installation as mkdemo makes it: every entry that the updater writes can be reached
// from the top menu, normal users reach every entry they hold rights for, the base menus lead
// nowhere empty, and gravil runs on an installation of its own type.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>

#include "menu/shell/test_support.h"
#include "mkdemo/demo_installation.h"
#include "tools/installation/installation_files.h"

namespace demo {
namespace {

using namespace menu::shell;
using namespace menu::shell::testing;

using Key = std::pair<int, int>;  // menu, entry
using M = records::MenuRecordLayout;
using R = records::RightsRecordLayout;

struct Stored {
  std::string program;  // four characters, blanks for a submenu
  char entryClass;
};

std::map<Key, Stored> storedEntries(const Installation& inst) {
  std::map<Key, Stored> out;
  for (const auto& r : inst.records("FX01.DAT")) {
    records::ConstBytes rec(r.data(), r.size());
    int menu = static_cast<int>(records::packed(rec, M::MenuNumber).value_or(-1));
    int entry = static_cast<int>(records::packed(rec, M::EntryNumber).value_or(-1));
    if (menu == 0 && entry == 0) continue;  // the header
    out[{menu, entry}] = {std::string(records::text(rec, M::EntryProgram)),
                          static_cast<char>(r[M::EntryClass.offset])};
  }
  return out;
}

// The programs that a user holds a rights record for.
std::set<std::string> rightsOf(const Installation& inst, int client, const std::string& user) {
  std::set<std::string> out;
  for (const auto& r : inst.records("FX02.DAT")) {
    records::ConstBytes rec(r.data(), r.size());
    if (records::packed(rec, R::ClientCode).value_or(-1) == client &&
        records::trimmedText(rec, R::UserId) == user)
      out.insert(std::string(records::text(rec, R::RightsProgram)).substr(0, 4));
  }
  return out;
}

// What a user reaches from the top menu: the shell builds each menu it can open, as it does when
// the user opens a submenu. Also counts what each menu lists.
struct Walk {
  std::set<Key> reached;
  std::map<int, int> listed;  // menu -> entries listed
};

Walk walk(Installation& inst, const std::string& user, char level, int client) {
  Walk w;
  ShellOnScreen s(kTarmikBuild, inst, "", user, level, client);
  ShellPeer& shell = s.shell();
  shell.OpenMenuFiles();
  std::deque<int> todo{0};
  std::set<int> opened{0};
  while (!todo.empty()) {
    int menu = todo.front();
    todo.pop_front();
    records::setPacked(shell.CurrentMenu(), {0, 2}, menu);
    shell.BuildMenu();
    EXPECT_LT(shell.EntryIndex(), kMenuSlots) << "menu " << menu << " is full";
    w.listed[menu] = shell.EntryIndex();
    for (std::size_t i = 0; i < shell.EntryIndex(); ++i) {
      const MenuItem& item = shell.MenuTable()[i];
      int number = static_cast<int>(records::digits(item.ItemNumber, {0, 3}).value_or(0));
      w.reached.insert({menu, number});
      bool submenu = std::all_of(item.ItemProgram.begin(), item.ItemProgram.end(),
                                 [](std::uint8_t b) { return b == ' '; });
      if (submenu && opened.insert(number).second) todo.push_back(number);
    }
  }
  return w;
}

std::string keyText(const Key& k) { return "0/" + std::to_string(k.first) + "/" + std::to_string(k.second); }

TEST(Demo, EveryEntryOfTheUpdaterIsReachableAndNormalUsersReachTheirRights) {
  // What the updater writes for the demo's configuration, on a menu file that holds nothing.
  Installation bare;
  ASSERT_TRUE(demo::writeDemoInstallation(bare.dir()));
  bare.setMenu({});
  ShellRun run = runExecutable(TARMIK_BIN, bare, "ADMIN", "ESC J");
  ASSERT_EQ(run.returnCode, 0) << run.console;
  auto written = storedEntries(bare);
  ASSERT_GT(written.size(), 150u);

  // The demo itself, after its first start.
  Installation demo;
  std::string error;
  ASSERT_TRUE(demo::writeDemoInstallation(demo.dir(), &error)) << error;
  run = runExecutable(TARMIK_BIN, demo, "ADMIN", "ESC J");
  ASSERT_EQ(run.returnCode, 0) << run.console;
  auto stored = storedEntries(demo);

  Walk admin = walk(demo, "ADMIN", 'M', 1);
  for (const auto& [key, entry] : written) {
    EXPECT_TRUE(stored.count(key)) << keyText(key) << " missing";
    EXPECT_TRUE(admin.reached.count(key)) << keyText(key) << " cannot be reached by ADMIN";
  }
  for (const auto& [key, entry] : stored)
    EXPECT_TRUE(admin.reached.count(key)) << keyText(key) << " cannot be reached by ADMIN";
  // A base entry never opens an empty menu.
  int baseWritten = 0;
  for (const auto& b : demo::baseMenus()) {
    if (!stored.count({b.menu, b.opens})) continue;
    ++baseWritten;
    EXPECT_GT(admin.listed[b.opens], 0) << "base entry " << keyText({b.menu, b.opens}) << " opens an empty menu";
  }
  EXPECT_GT(baseWritten, 20);

  // Every normal user of both clients holds the rights the catalogue grants, and reaches each
  // entry whose program he may run.
  for (const auto& u : tools::installation::demoUsers()) {
    if (u.level != 'N') continue;
    auto rights = rightsOf(demo, u.client, u.id);
    EXPECT_GT(rights.size(), 80u) << u.id;
    Walk w = walk(demo, u.id, u.level, u.client);
    int reachable = 0;
    for (const auto& [key, entry] : stored) {
      if (entry.program == "    " || entry.entryClass == 'M' || !rights.count(entry.program)) continue;
      ++reachable;
      EXPECT_TRUE(w.reached.count(key)) << keyText(key) << " " << entry.program << " cannot be reached by " << u.id;
    }
    EXPECT_GT(reachable, 100) << u.id;
  }
}

TEST(Demo, GravilRunsOnItsOwnInstallationAndShowsTheLoadBoxOnATarmikOne) {
  Installation inst;
  std::string error;
  ASSERT_TRUE(demo::writeDemoInstallation(inst.dir(), &error, "GRAVIL")) << error;
  ShellRun run = runExecutable(GRAVIL_BIN, inst, "ADMIN", "SHOT ESC J");
  ASSERT_EQ(run.returnCode, 0) << run.console << run.transcript;
  EXPECT_FALSE(contains(run.transcript, "Programm kann nicht geladen werden")) << run.transcript;
  EXPECT_TRUE(contains(run.transcript, "Vertragsverwaltung")) << run.transcript;
  EXPECT_TRUE(contains(run.transcript, "Systemverwaltung")) << run.transcript;
  auto stored = storedEntries(inst);
  ASSERT_GT(stored.size(), 100u);
  Walk admin = walk(inst, "ADMIN", 'M', 1);
  for (const auto& [key, entry] : stored)
    EXPECT_TRUE(admin.reached.count(key)) << keyText(key) << " cannot be reached by ADMIN";

  // On an installation of type TARMIK gravil calls the updater by name, which it does not hold.
  Installation tarmik;
  ASSERT_TRUE(demo::writeDemoInstallation(tarmik.dir(), &error)) << error;
  run = runExecutable(GRAVIL_BIN, tarmik, "ADMIN", "ENTER ESC J");
  EXPECT_EQ(run.returnCode, 0) << run.console;
  EXPECT_TRUE(contains(run.transcript, "Programm kann nicht geladen werden. - ENTER")) << run.transcript;
  EXPECT_TRUE(contains(run.transcript, "PX07"));
}

}  // namespace
}  // namespace demo
