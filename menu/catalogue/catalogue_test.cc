/*
 * Checks the catalogue tables as data: how many entry rows the updater's own catalogues hold, how
 * the common catalogue's rows split by form, right flag and class, the 40-byte code-page-850 texts
 * and blank program fields, where both variants place the master sheets, and that the exported
 * program-id list names every program a catalogue can write.
 */
#include "menu/catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace menu::catalogue {
namespace {

// Copies all 40 bytes with their padding, so each expected string must carry its trailing blanks.
std::string text(const EntryTextField& t) { return std::string(t.begin(), t.end()); }

// Counts Entry rows only: kMemberRows has 11 rows, but one is the sub-catalogue row, so it counts
// 10, the number checked below.
int countEntries(const Catalogue& c) {
  return static_cast<int>(std::count_if(c.rows.begin(), c.rows.end(),
                                        [](const Row& r) { return r.kind == RowKind::Entry; }));
}

TEST(CatalogueTables, RowCountsOfTheUpdatersOwnCatalogues) {
  EXPECT_EQ(countEntries(kCatalogueSystemEntries), 2);
  EXPECT_EQ(countEntries(kCatalogueCommon), 123);
  EXPECT_EQ(countEntries(kCatalogueMembers), 10);
  EXPECT_EQ(countEntries(kCatalogueAddresses), 9);
  EXPECT_EQ(countEntries(kCatalogueMasterSheets), 4);
  EXPECT_EQ(countEntries(kCatalogueFederationReports), 8);
}

TEST(CatalogueTables, CommonCatalogueFormsAndFlags) {
  int without = 0, j = 0, n = 0, blank = 0, classH = 0;
  for (const Row& r : kCatalogueCommon.rows) {
    // The else-chain puts each row under at most one right tally, so a row without grant, whose
    // right byte is stored as a blank, is not also counted as blank; the class tally is kept
    // apart.
    if (r.form == Form::WithoutGrant) ++without;
    else if (r.right == 'J') ++j;
    else if (r.right == 'N') ++n;
    else if (r.right == ' ') ++blank;
    if (r.entryClass == 'H') ++classH;
  }
  EXPECT_EQ(without, 21);
  EXPECT_EQ(j, 31);
  EXPECT_EQ(n, 61);
  EXPECT_EQ(blank, 10);
  EXPECT_EQ(classH, 17);
}

TEST(CatalogueTables, TextsAreCodePage850AndFullWidth) {
  // Indexes count rows of every kind, not only entries; this text fills all 40 bytes (9 + 1 + 12 +
  // 5 blanks + 13) and so needs no padding.
  const Row& outlook = kCatalogueCommon.rows[112];
  EXPECT_EQ(text(outlook.text), "Erstellen Outlookdatei     (OUTLOOK.CSV)");
  const Row& system = kCatalogueSystemEntries.rows[0];
  // The 20 source characters, the umlaut among them, become 20 bytes, and 20 blanks fill the field
  // to 40.
  EXPECT_EQ(text(system.text), std::string("Pflege der Men\x81" "datei") + std::string(20, ' '));
  EXPECT_EQ(std::string(system.program.begin(), system.program.end()), "PX03");
  const Row& submenu = kCatalogueCommon.rows[4];  // 0/110/112 opens 112
  EXPECT_EQ(std::string(submenu.program.begin(), submenu.program.end()), "    ");
}

TEST(CatalogueTables, VariantsRunTheMasterSheetsAfterTheirFirstEntry) {
  for (const Catalogue* c : {&kCatalogueMembers, &kCatalogueAddresses}) {
    ASSERT_GE(c->rows.size(), 2u);
    // Row 0 is entry 5/500, which has no program and so opens submenu 500; row 1 must be the
    // sub-catalogue, so that the submenu's entries are written right after it.
    EXPECT_EQ(c->rows[0].entry, 500);
    EXPECT_EQ(c->rows[1].kind, RowKind::SubCatalogue);
    EXPECT_EQ(c->rows[1].sub, &kCatalogueMasterSheets);
  }
}

// The list of program ids that the catalogues export (program_ids.txt) holds every program an
// entry of any catalogue can name, so that the suite's entry program answers to each.
void collectPrograms(const Catalogue& c, std::set<std::string>& ids, std::set<const Catalogue*>& seen) {
  // The seen set walks each catalogue once, even when several rows reach it; the master sheets are
  // reached from both variants and from the list below.
  if (!seen.insert(&c).second) return;
  for (const Row& r : c.rows) {
    for (const ProgramField* p : {&r.program, &r.altProgram})
      if ((*p)[0] > ' ') ids.insert(std::string(p->begin(), p->end()));
    if (r.sub) collectPrograms(*r.sub, ids, seen);
  }
}

TEST(CatalogueTables, ExportedProgramListNamesEveryEntryProgram) {
  std::ifstream in(PX07_PROGRAM_IDS);
  ASSERT_TRUE(in) << PX07_PROGRAM_IDS;
  std::set<std::string> listed;
  for (std::string line; std::getline(in, line);) {
    // Lines starting with # are skipped; any other line may list several ids separated by
    // whitespace.
    if (line.starts_with("#")) continue;
    std::istringstream words(line);
    for (std::string id; words >> id;) listed.insert(id);
  }
  std::set<std::string> used;
  std::set<const Catalogue*> seen;
  for (const Catalogue* c : {&kCatalogueSystemEntries, &kCatalogueCommon, &kCatalogueMembers, &kCatalogueAddresses,
                             &kCatalogueMasterSheets, &kCatalogueFederationReports, &kCatalogueFederationClubs,
                             &kCatalogueTravel, &kCatalogueCensus, &kCatalogueFederationOrders, &kCatalogueHonours,
                             &kCatalogueMailDonors, &kCatalogueSports, &kCatalogueFederationImport,
                             &kCatalogueHalls, &kCatalogueTasks, &kCatalogueInventory, &kCatalogueOrders,
                             &kCatalogueEvents})
    collectPrograms(*c, used, seen);
  EXPECT_GT(used.size(), 100u);
  for (const auto& id : used) EXPECT_TRUE(listed.count(id)) << id << " is missing from program_ids.txt";
}

}  // namespace
}  // namespace menu::catalogue
