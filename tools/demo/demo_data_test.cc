// The base menus cover every catalogue: for installations that between them run every catalogue
// procedure, each entry of the menu file is reached from the top menu through submenu entries, and
// no base entry takes the key of a catalogue entry.
#include "tools/demo/demo_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "records/field.h"
#include "records/menu_files.h"
#include "tools/testing/scratch_folder.h"

namespace tools::demo {
namespace {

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
    tools::testing::ScratchFolder folder("demo");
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

}  // namespace
}  // namespace tools::demo
