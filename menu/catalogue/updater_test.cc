/*
 * Drives whole MenuUpdate runs through UpdaterFixture, which prepares FX00.DAT, FX01.DAT and
 * FX02.DAT, user records and a CommonArea for each installation spec, runs the updater, and reads
 * back menu entries, rights and the boxes the fake screen received. Fault hooks make the nth open,
 * read or write of one kind fail with a chosen status. TearDown disarms them, so a failure cannot
 * carry into the next test. Several tests run the updater more than once on one fixture, so each
 * later run starts from the files the earlier run left.
 */
#include "menu/catalogue/updater.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "menu/catalogue/test_support.h"
#include "platform/files/extfh.h"
#include "platform/files/fault_hooks.h"
#include "records/cp850.h"

namespace menu::catalogue {
namespace {

namespace files = platform::files;
using testing::InstallationSpec;
using testing::UpdaterFixture;
using CA = records::CommonAreaTarmikLayout;

// Turns a UTF-8 literal into code page 850 bytes, so an expected text with umlauts compares byte
// for byte with what the updater wrote.
std::string cp(std::u8string_view s) { return records::toCp850(std::string(s.begin(), s.end())); }

// True only when all thirteen area catalogues have rows. Tests whose numbers depend on them skip
// or stop early while any of them is empty.
bool areaCataloguesLanded() {
  for (const Catalogue* c :
       {&kCatalogueFederationClubs, &kCatalogueTravel, &kCatalogueCensus,
        &kCatalogueFederationOrders, &kCatalogueHonours, &kCatalogueMailDonors, &kCatalogueSports,
        &kCatalogueFederationImport, &kCatalogueHalls, &kCatalogueTasks, &kCatalogueInventory,
        &kCatalogueOrders, &kCatalogueEvents})
    if (c->rows.empty()) return false;
  return true;
}

class Updater : public ::testing::Test {
 protected:
  // Clears every armed failNth after each test, so an armed failure cannot break the next test's
  // opens or reads.
  void TearDown() override { files::testing::clearFailures(); }
  UpdaterFixture fx;
};

// An installation type that matches none of the six gets the system entries and the common
// catalogue only; the hall and order catalogues keep to their gates.
TEST_F(Updater, FirstRunWritesEntriesAndRightsForLevelNUsersOfTheClientOnly) {
  // Only level N users of client 1 may get rights. The level M user and the client 2 user are
  // there to show that the scan passes them over.
  fx.addUser(1, "ANNA", 'N');
  fx.addUser(1, "BERT", 'M');
  fx.addUser(1, "CARL", 'N');
  fx.addUser(2, "DORA", 'N');
  // The lowercase type matches none of the six installation types. The run gets only the system
  // entries and the common catalogue.
  auto common = fx.commonArea({.type = "tarmik"});
  auto stats = fx.run(common);

  // This configuration has 123 entries and 67 grants per user. 134 = 2 × 67 shows that only the
  // two level N users of client 1 received any.
  EXPECT_EQ(fx.menuEntries().size(), 123u);
  EXPECT_EQ(fx.rightsOf("ANNA").size(), 67u);
  EXPECT_EQ(fx.rightsOf("CARL").size(), 67u);
  EXPECT_TRUE(fx.rightsOf("BERT").empty());
  EXPECT_TRUE(fx.rightsOf("DORA", 2).empty());
  EXPECT_EQ(fx.allRights().size(), 134u);
  // The header stamp is the first six bytes of the CommonArea's VersionText, here "034 - ".
  EXPECT_EQ(fx.header(), "034 - ");
  EXPECT_TRUE(fx.screen.boxes.empty());
  // U001 once per level-N user of the client, never per grant.
  EXPECT_EQ(testing::fakeCalls().u001,
            (std::vector<std::string>{"E#ANNA     ", "E#CARL     "}));
  // U001 runs once per user the scan takes: two users give 2 calls, although each user received 67
  // grants.
  EXPECT_EQ(stats.codeCalls, 2);

  // CommonArea handed back.
  EXPECT_EQ(records::text(common, CA::CurrentProgram), "PX07");
  EXPECT_EQ(records::trimmedText(common, CA::CallWorkArea), "");
}

TEST_F(Updater, RightsRecordCarriesClientUserProgramDateMarkAndTheFirstGrantsFlag) {
  fx.addUser(1, "ANNA", 'N');
  auto common = fx.commonArea({.type = "tarmik"});
  fx.run(common);
  auto rights = fx.rightsOf("ANNA");
  // Program keys are five bytes wide, so a four-letter program carries a trailing blank.
  ASSERT_TRUE(rights.count("PM3S "));
  std::string r = rights["PM3S "];
  // Layout of the record: two leading bytes, user at 2 (10 bytes), program at 12 (5), date mark at
  // 17 (6), two flag bytes at 23, and blanks from 25. Byte 24 is the grant.
  EXPECT_EQ(r.substr(0, 2), std::string("\x00\x1C", 2));
  EXPECT_EQ(r.substr(2, 10), "ANNA      ");
  EXPECT_EQ(r.substr(12, 5), "PM3S ");
  // The date mark is the run date the fixture's CommonArea supplies.
  EXPECT_EQ(r.substr(17, 6), "261217");
  EXPECT_EQ(r.substr(23, 2), "1N");
  EXPECT_EQ(r.substr(25), std::string(10, ' '));
  // PM3D is granted "N" by its first row and "J" by a later one: the first one wins.
  EXPECT_EQ(rights["PM3D "][24], 'N');
  // Submenu entries share one record with a blank program; the first submenu grant gives "N".
  ASSERT_TRUE(rights.count("     "));
  // A later grant for a key that already exists does not overwrite it. So the shared blank-program
  // record keeps the "N" of the first submenu grant.
  EXPECT_EQ(rights["     "][24], 'N');
  // Rows without grant give none.
  EXPECT_FALSE(rights.count("PX20 "));
}

// DOVAKI's variant catalogue runs before the common one. Its "J" for PM3D lands first, and the
// common catalogue's grant does not replace it.
TEST_F(Updater, MemberVariantGrantsTheMasterSheetsFirst) {
  fx.addUser(1, "ANNA", 'N');
  auto common = fx.commonArea({.type = "DOVAKI"});
  fx.run(common);
  auto rights = fx.rightsOf("ANNA");
  // 0/500/30 (PM3D, "J") runs before the common catalogue's PM3D rows.
  EXPECT_EQ(rights["PM3D "][24], 'J');
  auto entries = fx.entriesByKey();
  // The text field is 40 bytes. In code page 850 this text is 30 bytes, so 10 blanks follow.
  EXPECT_EQ(entries["930/510"].text, cp(u8"Löschen der Mitgliederhistorie") + std::string(10, ' '));
  EXPECT_EQ(entries["500/50"].program, "PMM1");
}

TEST_F(Updater, AddressVariantKeepsItsTextOfTheHistoryDeletion) {
  fx.addUser(1, "ANNA", 'N');
  // The second pass rewrites every entry. It must keep the variant's own text and program instead
  // of falling back to the common catalogue's.
  for (int run = 0; run < 2; ++run) {
    auto common = fx.commonArea({.type = "QUINTO"});
    fx.run(common);
    auto entries = fx.entriesByKey();
    std::string text = cp(u8"Löschen der Adresshistorie");
    // 26 bytes of text plus 14 blanks fill the 40-byte field.
    EXPECT_EQ(entries["930/510"].text, text + std::string(40 - text.size(), ' '));
    EXPECT_EQ(entries["930/510"].program, "PV42");
    EXPECT_EQ(entries["5/500"].text.substr(0, 9), "Adresssta");
  }
}

// Rights are granted only for entries the run writes new. A run over a complete menu file only
// rewrites, so it never loads the user table and never calls U001.
TEST_F(Updater, SecondRunRewritesEntriesButChangesNoRightsAndReadsNoUser) {
  fx.addUser(1, "ANNA", 'N');
  auto common = fx.commonArea({.type = "TARMIK", .memberSwitch = ' ', .variant = 'B'});
  auto first = fx.run(common);
  auto rightsBefore = fx.allRights();
  auto entriesBefore = fx.menuEntries().size();
  ASSERT_GT(first.rightsWritten, 0);

  // A user created since then and a changed entry text: the run refreshes the entry only.
  fx.addUser(1, "NEUE", 'N');
  auto common2 = fx.commonArea({.type = "TARMIK", .memberSwitch = ' ', .variant = 'B'});
  // The call log checked below must hold only the second run's calls. The first run called U001
  // once.
  testing::installFakes();
  auto second = fx.run(common2);
  EXPECT_EQ(second.entriesWritten, 0);
  EXPECT_EQ(second.rightsWritten, 0);
  EXPECT_EQ(second.userReads, 0);
  EXPECT_EQ(second.codeCalls, 0);
  EXPECT_TRUE(testing::fakeCalls().u001.empty());
  // Every entry already exists, so the rewrite count equals the number of entries the first run
  // wrote.
  EXPECT_EQ(second.entriesRewritten, static_cast<int>(entriesBefore));
  EXPECT_EQ(fx.allRights(), rightsBefore);
  EXPECT_TRUE(fx.rightsOf("NEUE").empty());
}

// putEntry takes menu, entry, stamp, text, program, class and type. Both entries exist before the
// run, so the updater rewrites them instead of writing them.
TEST_F(Updater, ExistingEntryIsRefreshedWithCatalogueValuesAndTheCarriedStamp) {
  fx.putEntry(0, 0, "OLD   ", "Kopfsatz", "KOPF", 'X', 'Q');
  fx.putEntry(99, 10, "XXXXXX", "Alter Text", "ABCD", 'N', 'Z');
  fx.addUser(1, "ANNA", 'N');
  auto common = fx.commonArea({.type = "tarmik"});
  fx.run(common);
  auto e = fx.entriesByKey();
  // The header keeps every byte but its stamp.
  EXPECT_EQ(e["0/0"].stamp, "034 - ");
  EXPECT_EQ(e["0/0"].text.substr(0, 8), "Kopfsatz");
  EXPECT_EQ(e["0/0"].program, "KOPF");
  EXPECT_EQ(e["0/0"].entryClass, 'X');
  EXPECT_EQ(e["0/0"].type, 'Q');
  EXPECT_EQ(e["99/10"].stamp, "034 - ");
  // A rewritten catalogue entry takes program, class, type and text from the catalogue, and the
  // stamp carried in the record area.
  EXPECT_EQ(e["99/10"].program, "PX03");
  EXPECT_EQ(e["99/10"].entryClass, 'M');
  EXPECT_EQ(e["99/10"].type, ' ');
  EXPECT_EQ(e["99/10"].text.substr(0, 15), cp(u8"Pflege der Menü"));
  // No rights for the rewritten entry's program.
  EXPECT_FALSE(fx.rightsOf("ANNA").count("PX03 "));
  EXPECT_TRUE(fx.rightsOf("ANNA").count("PX13 "));
}

// Three runs on the same files. The first writes the header new, the second rewrites it with the
// new VersionText, and the third cannot read it.
TEST_F(Updater, HeaderIsWrittenNewRewrittenOrLeftByItsReadStatus) {
  {
    auto common = fx.commonArea({.type = "tarmik"});
    fx.run(common);
    EXPECT_EQ(fx.header(), "034 - ");
  }
  {
    auto common = fx.commonArea({.type = "tarmik"});
    records::setText(common, CA::VersionText, "035 - 01.01.2027019");
    fx.run(common);
    EXPECT_EQ(fx.header(), "035 - ");
  }
  {
    // A read that fails with a lock leaves the header as it was; the run goes on.
    files::testing::failNth(files::FH_READ_KEY, 1, records::kStatusRecordLocked);
    auto common = fx.commonArea({.type = "tarmik"});
    records::setText(common, CA::VersionText, "036 - 01.01.2028019");
    auto stats = fx.run(common);
    EXPECT_EQ(fx.header(), "035 - ");
    EXPECT_EQ(stats.entriesRewritten, 123);
  }
}

TEST_F(Updater, FailedOpenShowsOneBoxAndRunsNoCatalogue) {
  struct Case {
    // Opens happen in the order FX00, FX01, FX02, so the nth open names the file.
    int nthOpen;  // 1 FX00, 2 FX01, 3 FX02
    records::FileStatus status;
    std::string line;
    std::string fileId;
  };
  const Case cases[] = {
      {2, records::kStatusFileLocked, "Datei zur Zeit gesperrt - Programmabbruch", "FX01 "},
      {1, records::kStatusRecordLocked, "Datei zur Zeit gesperrt - Programmabbruch", "FX00 "},
      {3, records::kStatusAttributesDiffer,
       cp(u8"Datei muß reorganisiert werden - Programmabbruch"), "FX02 "},
      {2, records::kStatusCorrupt, cp(u8"Datei muß reorganisiert werden - Programmabbruch"),
       "FX01 "},
      {1, records::kStatusFileMissing, "Fehler - Programmabbruch", "FX00 "},
  };
  // An existing header shows that a failed open leaves even the stamp untouched.
  fx.putEntry(0, 0, "OLD   ", "", "");
  fx.addUser(1, "ANNA", 'N');
  for (const Case& c : cases) {
    // The fixture is shared across cases. Boxes and fault hooks are reset per case, so each run
    // sees exactly one injected failure.
    fx.screen.boxes.clear();
    files::testing::clearFailures();
    files::testing::failNth(files::FH_OPEN_I_O, c.nthOpen, c.status);
    auto common = fx.commonArea({.type = "tarmik"});
    auto stats = fx.run(common);
    ASSERT_EQ(fx.screen.boxes.size(), 1u) << c.fileId;
    const auto& box = fx.screen.boxes[0];
    std::string text(box.bytes.begin(), box.bytes.end());
    // The message is 70 bytes of line, 5 of file id, 4 of operation and 2 status bytes. 70 + 5 + 4
    // + 2 = 81, with one spare byte up to 82.
    EXPECT_EQ(text.substr(0, 70), c.line + std::string(70 - c.line.size(), ' '));
    EXPECT_EQ(text.substr(70, 5), c.fileId);
    EXPECT_EQ(text.substr(75, 4), "OPEN");
    EXPECT_EQ(static_cast<std::uint8_t>(text[79]), c.status.first);
    EXPECT_EQ(static_cast<std::uint8_t>(text[80]), c.status.second);
    EXPECT_EQ(stats.entriesWritten + stats.entriesRewritten, 0);
    EXPECT_EQ(fx.header(), "OLD   ");
    // menuEntries counts without the header, so 0 means no catalogue step ran after the failed
    // open.
    EXPECT_EQ(fx.menuEntries().size(), 0u);
    EXPECT_TRUE(fx.allRights().empty());
    EXPECT_EQ(records::trimmedText(common, CA::CallWorkArea), "");
  }
}

TEST_F(Updater, FileMissingIsAnOrdinaryFailure) {
  // A file really missing on disk takes the same path as an injected missing-file status: the
  // general text, the file id and OPEN.
  std::filesystem::remove(fx.dir / "FX02.DAT");
  auto common = fx.commonArea({.type = "tarmik"});
  fx.run(common);
  ASSERT_EQ(fx.screen.boxes.size(), 1u);
  std::string text(fx.screen.boxes[0].bytes.begin(), fx.screen.boxes[0].bytes.end());
  EXPECT_EQ(text.substr(0, 24), "Fehler - Programmabbruch");
  EXPECT_EQ(text.substr(70, 9), "FX02 OPEN");
  EXPECT_EQ(fx.menuEntries().size(), 0u);
}

TEST_F(Updater, MovesTheOldEntriesOfMenu17) {
  // Both kinds of menu 17 entries move to 16: entry 17 of menu 100, and the entries of menu 17
  // itself. Each moved record keeps its stamp.
  fx.putEntry(100, 17, "AAAAAA", "Alter Eintrag", "");
  fx.putEntry(17, 10, "BBBBBB", "Eins", "PQ10");
  fx.putEntry(17, 20, "CCCCCC", "Zwei", "PQ20");
  fx.putEntry(17, 30, "DDDDDD", "Drei", "PQ30");
  auto common = fx.commonArea({.type = "tarmik"});
  fx.run(common);
  auto e = fx.entriesByKey();
  EXPECT_FALSE(e.count("100/17"));
  EXPECT_EQ(e["100/16"].stamp, "AAAAAA");
  EXPECT_EQ(e["100/16"].text.substr(0, 13), "Alter Eintrag");
  EXPECT_EQ(e["16/10"].program, "PQ10");
  EXPECT_EQ(e["16/20"].program, "PQ20");
  EXPECT_EQ(e["16/30"].program, "PQ30");
  EXPECT_EQ(e["16/30"].stamp, "DDDDDD");
  // The entries written after the moving carry the stamp of the last record moved.
  EXPECT_EQ(e["99/10"].stamp, "DDDDDD");
  EXPECT_EQ(e["0/0"].stamp, "034 - ");
  // When the task catalogue has rows, it writes menu 17 entries again, so their absence cannot be
  // checked.
  if (!kCatalogueTasks.rows.empty()) return;  // the task catalogue writes menu 17 again
  EXPECT_FALSE(e.count("17/10"));
  EXPECT_FALSE(e.count("17/30"));
}

TEST_F(Updater, MovingStopsAtAMissingEntryAndKeepsAnExistingNewKey) {
  fx.putEntry(100, 17, "AAAAAA", "Alt", "");
  // 100/16 already exists, so it keeps its text. 100/17 is still removed.
  fx.putEntry(100, 16, "EEEEEE", "Schon da", "PX16");
  fx.putEntry(17, 20, "CCCCCC", "Zwei", "PQ20");
  auto common = fx.commonArea({.type = "BRASEL"});
  fx.run(common);
  auto e = fx.entriesByKey();
  EXPECT_FALSE(e.count("100/17"));
  EXPECT_EQ(e["100/16"].text.substr(0, 8), "Schon da");
  // Moving menu 17 goes entry by entry from 10 and stops at the first missing key. Here 17/10 is
  // missing, so 17/20 stays where it is.
  EXPECT_EQ(e["17/20"].program, "PQ20");  // 17/10 missing: the moving ended there
  EXPECT_FALSE(e.count("16/20"));
}

TEST_F(Updater, MovingEndsWithoutWritingOnAFailedReadOrWrite) {
  fx.putEntry(100, 17, "AAAAAA", "Alt", "");
  fx.putEntry(17, 10, "BBBBBB", "Eins", "PQ10");
  {
    // The header read is the first read by key, the first move's the second.
    files::testing::failNth(files::FH_READ_KEY, 2, records::kStatusRecordLocked);
    auto common = fx.commonArea({.type = "BRASEL"});
    fx.run(common);
    auto e = fx.entriesByKey();
    EXPECT_TRUE(e.count("100/17"));
    EXPECT_FALSE(e.count("100/16"));
    EXPECT_EQ(e["99/10"].stamp, "034 - ");
  }
  files::testing::clearFailures();
  {
    // The write under the new key fails: the old entry stays.
    files::testing::failNth(files::FH_WRITE, 1, records::kStatusIoError);
    auto common = fx.commonArea({.type = "BRASEL"});
    fx.run(common);
    auto e = fx.entriesByKey();
    EXPECT_TRUE(e.count("100/17"));
    EXPECT_FALSE(e.count("100/16"));
    EXPECT_TRUE(e.count("17/10"));
  }
  files::testing::clearFailures();
  {
    auto common = fx.commonArea({.type = "BRASEL"});
    fx.run(common);
    auto e = fx.entriesByKey();
    EXPECT_FALSE(e.count("100/17"));
    EXPECT_TRUE(e.count("100/16"));
    EXPECT_EQ(e["16/10"].program, "PQ10");
  }
}

TEST_F(Updater, UserScanTakesEachUserOnceAndEndsAtAFailedRead) {
  for (const char* id : {"A1", "A2", "A3", "A4"}) fx.addUser(1, id, 'N');
  // The scan reads A1 and A2. The third FH_READ_NEXT fails with a lock, which ends the scan, so A3
  // and A4 get nothing while all entries are still written.
  files::testing::failNth(files::FH_READ_NEXT, 3, records::kStatusRecordLocked);
  auto common = fx.commonArea({.type = "tarmik"});
  fx.run(common);
  EXPECT_EQ(fx.rightsOf("A1").size(), 67u);
  EXPECT_EQ(fx.rightsOf("A2").size(), 67u);
  EXPECT_TRUE(fx.rightsOf("A3").empty());
  EXPECT_TRUE(fx.rightsOf("A4").empty());
  EXPECT_EQ(fx.menuEntries().size(), 123u);
}

TEST_F(Updater, UserTableGrowsBeyond999Users) {
  // A complete menu file without users, then one entry missing and 1001 users of level "N".
  auto common = fx.commonArea({.type = "tarmik"});
  fx.run(common);
  fx.deleteEntry(99, 90);
  std::vector<std::string> ids;
  for (int i = 0; i < 1001; ++i) ids.push_back("U" + std::to_string(1000 + i));
  fx.addUsers(1, ids, 'N');
  auto common2 = fx.commonArea({.type = "tarmik"});
  MenuUpdate update(common2, fx.screen);
  update.run();
  // One new entry: the user table is loaded once with all 1001 users, and each gets one grant.
  EXPECT_EQ(update.stats().entriesWritten, 1);
  EXPECT_EQ(update.userTable().size(), 1001u);
  // A set of the table's ids shows that no user was taken twice.
  std::set<std::array<std::uint8_t, 10>> distinct(update.userTable().begin(),
                                                  update.userTable().end());
  EXPECT_EQ(distinct.size(), 1001u);
  EXPECT_EQ(update.stats().rightsWritten, 1001);
  // U2000 is the last of the 1001 ids (1000 + 1000).
  EXPECT_TRUE(fx.rightsOf("U2000").count("PX13 "));
}

TEST_F(Updater, WithoutU001NobodyIsTakenAndEntriesAreStillWritten) {
  fx.addUser(1, "ANNA", 'N');
  // Removing both fakes and pointing the program path at the scratch folder makes both programs
  // unavailable to the run.
  testing::removeFake("U001");
  testing::removeFake("UT00S");
  const char* old = std::getenv("TARMIK_PROGRAM_PATH");
  std::string saved = old ? old : "";
  ::setenv("TARMIK_PROGRAM_PATH", fx.dir.c_str(), 1);
  auto common = fx.commonArea({.type = "TARMIK", .memberSwitch = 'N', .number = "30005"});
  auto stats = fx.run(common);
  if (old) ::setenv("TARMIK_PROGRAM_PATH", saved.c_str(), 1);
  else ::unsetenv("TARMIK_PROGRAM_PATH");
  EXPECT_TRUE(fx.allRights().empty());
  EXPECT_TRUE(fx.screen.boxes.empty());
  // U001 is tried once and fails. No user is taken, so no rights are written.
  EXPECT_EQ(stats.codeCalls, 1);
  EXPECT_TRUE(testing::fakeCalls().u001.empty());
  EXPECT_TRUE(testing::fakeCalls().ut00s.empty());
  if (!areaCataloguesLanded()) return;
  // Every title call was tried and passed over; the entries are those of a run with both programs.
  EXPECT_EQ(stats.titleCalls, 3);
  // A fresh fixture with both fakes present gives the reference count of entries.
  UpdaterFixture other;
  auto same = other.commonArea({.type = "TARMIK", .memberSwitch = 'N', .number = "30005"});
  other.run(same);
  EXPECT_EQ(fx.menuEntries().size(), other.menuEntries().size());
}

TEST_F(Updater, SectionTitlesGoToUT00SInDispatchOrder) {
  if (!areaCataloguesLanded()) GTEST_SKIP() << "area catalogues not in the build yet";
  auto common = fx.commonArea({.type = "TARMIK", .memberSwitch = 'N', .number = "30005"});
  fx.run(common);
  using P = std::pair<int, std::string>;
  // Each pair is menu number and section title, in the order the dispatch reaches those
  // catalogues.
  EXPECT_EQ(testing::fakeCalls().ut00s,
            (std::vector<P>{{17, "Aufgaben"}, {12, "Veranstaltungen"}, {18, "Hallenverwaltung"}}));
}

// The whole catalogue: entries (header excluded) and rights records per level-N user after a first
// run on empty files.
TEST_F(Updater, WholeRunCountsPerConfiguration) {
  if (!areaCataloguesLanded()) GTEST_SKIP() << "area catalogues not in the build yet";
  struct Case {
    InstallationSpec spec;
    std::size_t entries, rights;
  };
  // Each case lists the spec, the entries and the rights of its single level N user.
  const Case cases[] = {
      {{.type = "TARMIK", .memberSwitch = 'N'}, 176, 106},
      {{.type = "TARMIK", .memberSwitch = 'N', .number = "00111"}, 207, 126},
      {{.type = "TARMIK", .memberSwitch = 'N', .number = "00111", .region = "BAY"}, 208, 127},
      {{.type = "TARMIK", .variant = 'N'}, 171, 101},
      {{.type = "TARMIK", .variant = 'V'}, 181, 106},
      {{.type = "TARMIK", .variant = 'B'}, 189, 114},
      {{.type = "TARMIK", .variant = 'X'}, 156, 96},
      {{.type = "PELUNO", .memberSwitch = 'N'}, 207, 126},
      {{.type = "PELUNO", .variant = 'V'}, 202, 119},
      {{.type = "PELUNO", .variant = 'V', .number = "20109"}, 205, 122},
      {{.type = "PELUNO", .variant = 'V', .number = "02003"}, 200, 117},
      {{.type = "PELUNO", .variant = 'B'}, 197, 115},
      {{.type = "PELUNO", .variant = 'N'}, 156, 96},
      {{.type = "DOVAKI"}, 172, 102},
      {{.type = "QUINTO"}, 167, 99},
      {{.type = "QUINTO", .number = "00168"}, 176, 106},
      {{.type = "MOLSER"}, 156, 96},
      {{.type = "MOLSER", .number = "30005"}, 203, 127},
      {{.type = "MOLSER", .number = "99998"}, 200, 124},
      {{.type = "MOLSER", .number = "99999"}, 164, 101},
      {{.type = "BRASEL"}, 131, 72},
      {{.type = "BRASEL", .number = "10029"}, 133, 74},
      {{.type = "tarmik"}, 123, 67},
  };
  for (const Case& c : cases) {
    // A fresh fixture per case makes each run a first run on empty files.
    UpdaterFixture one;
    one.addUser(1, "ANNA", 'N');
    auto common = one.commonArea(c.spec);
    one.run(common);
    // The failure message names type, switch, variant, number and region, so a wrong count points
    // to its configuration.
    EXPECT_EQ(one.menuEntries().size(), c.entries)
        << c.spec.type << " '" << c.spec.memberSwitch << c.spec.variant << "' " << c.spec.number
        << " " << c.spec.region;
    EXPECT_EQ(one.rightsOf("ANNA").size(), c.rights)
        << c.spec.type << " '" << c.spec.memberSwitch << c.spec.variant << "' " << c.spec.number
        << " " << c.spec.region;
  }
}

}  // namespace
}  // namespace menu::catalogue
