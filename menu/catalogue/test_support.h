// Test support for the updater and its catalogues: a scratch folder with the three menu files, a
// CommonArea for an installation, fake U001 and UT00S linked in by name, a fake screen, and readers
// that list what a run left in the files.
//
//   UpdaterFixture fx;                        // fresh folder, empty FX00/FX01/FX02, current dir
//   fx.addUser(1, "ANNA", 'N');
//   auto common = fx.commonArea({.type = "TARMIK", .memberSwitch = 'N'});
//   auto stats = fx.run(common);
//   EXPECT_EQ(fx.menuEntries().size(), 176u);
//   EXPECT_EQ(fx.rightsOf("ANNA").size(), 106u);
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "menu/catalogue/updater.h"
#include "records/common_area.h"
#include "testing/scratch_folder.h"

namespace menu::catalogue::testing {

// The fields of CommonArea that choose what a run writes.
struct InstallationSpec {
  std::string type = "TARMIK";   // InstallationType
  char memberSwitch = ' ';       // MemberVariantSwitch
  char variant = ' ';            // VariantCode
  std::string number = "00000";  // InstallationNumber
  std::string region = "   ";    // RegionCode
  int client = 1;                // ClientCode
};

// What the fakes saw: U001 requests ("E" + key), UT00S titles (menu and text).
struct FakeCalls {
  std::vector<std::string> u001;
  std::vector<std::pair<int, std::string>> ut00s;
};
FakeCalls& fakeCalls();
// Registers the fake U001 and UT00S (again) and clears their log. The stored key of a user is "#"
// followed by the id, so a mix-up of key and id shows.
void installFakes();
// Makes U001 or UT00S unknown to call by name (as when the program cannot be loaded).
void removeFake(const char* name);

class RecordingScreen : public UpdaterScreen {
 public:
  void reportError(std::span<std::uint8_t> controlBlock, std::span<std::uint8_t> windowValues,
                   const OpenFailureMessage& message) override;
  std::vector<OpenFailureMessage> boxes;
};

// One menu entry as stored.
struct StoredEntry {
  int menu = 0, entry = 0;
  std::string stamp;    // VersionStamp
  char type = ' ';
  std::string text;     // 40 characters, code page 850
  std::string program;  // 4 characters
  char entryClass = ' ';
};

class UpdaterFixture {
 public:
  UpdaterFixture();   // creates the folder and the empty files, and enters the folder
  ~UpdaterFixture();  // leaves and removes it

  records::TarmikCommonArea commonArea(const InstallationSpec& spec) const;
  // Runs PX07 on `common` with a recording screen; returns its statistics.
  UpdateStats run(records::TarmikCommonArea& common);

  void addUser(int client, const std::string& userId, char level);
  void addUsers(int client, const std::vector<std::string>& userIds, char level);
  void deleteEntry(int menu, int entry);
  void putEntry(int menu, int entry, const std::string& stamp, const std::string& text,
                const std::string& program, char entryClass = 'N', char type = ' ');

  std::vector<StoredEntry> menuEntries(bool withHeader = false) const;
  std::map<std::string, StoredEntry> entriesByKey() const;  // "menu/entry"
  // The rights records of one user id (plain id), as program (5 characters) -> whole record.
  std::map<std::string, std::string> rightsOf(const std::string& userId, int client = 1) const;
  std::vector<std::string> allRights() const;  // every FX02 record
  std::string header() const;                   // the header's VersionStamp, or "" when missing

  RecordingScreen screen;
  std::filesystem::path dir;

 private:
  test_support::ScratchFolder folder_;
};

}  // namespace menu::catalogue::testing
