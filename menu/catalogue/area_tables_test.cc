// The area catalogue tables as data: how many entries each holds, and where their gates, section
// titles, removal and conditions stand.
#include "menu/catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace menu::catalogue {
namespace {

// Both overloads copy the whole fixed-width field, trailing blanks included, so any comparison
// must use padded text.
std::string str(const EntryTextField& t) { return std::string(t.begin(), t.end()); }
std::string str(const ProgramField& p) { return std::string(p.begin(), p.end()); }
// Fills s out to the 40-character text width, matching what str returns: "Aufgaben" (8 characters)
// gains 32 blanks.
std::string padded(std::string s) { return s.append(40 - s.size(), ' '); }

// Counts only Entry rows and leaves out section titles and the removal, so the hall table's 49
// rows count as 47 entries.
int entries(const Catalogue& c) {
  return static_cast<int>(std::count_if(c.rows.begin(), c.rows.end(),
                                        [](const Row& r) { return r.kind == RowKind::Entry; }));
}

// Returns the first Entry row with this key. On a miss it records a non-fatal failure and returns
// the first row, so the caller's checks go on against unrelated values and fail as well.
const Row& rowAt(const Catalogue& c, int menu, int entry) {
  for (const Row& r : c.rows)
    if (r.kind == RowKind::Entry && r.menu == menu && r.entry == entry) return r;
  ADD_FAILURE() << c.name << " has no row " << menu << "/" << entry;
  return c.rows.front();
}

// Matches on kind as well as key, so the removal of 510/30 and an entry 510/30 are told apart. A
// result of rows.size() means not found.
std::size_t indexOf(const Catalogue& c, RowKind kind, int menu, int entry) {
  for (std::size_t i = 0; i < c.rows.size(); ++i)
    if (c.rows[i].kind == kind && c.rows[i].menu == menu && c.rows[i].entry == entry) return i;
  return c.rows.size();
}

TEST(AreaCatalogueTables, EntryRowsPerCatalogue) {
  struct Expected {
    const Catalogue* catalogue;
    int rows;
  };
  // These counts sum to 24+22+4+21+10+3+15+1+47+11+8+8+14 = 188, the total checked below. Changing
  // a table means updating both its own count and that total.
  const Expected expected[] = {
      {&kCatalogueFederationClubs, 24}, {&kCatalogueTravel, 22},  {&kCatalogueCensus, 4},
      {&kCatalogueFederationOrders, 21}, {&kCatalogueHonours, 10}, {&kCatalogueMailDonors, 3},
      {&kCatalogueSports, 15},          {&kCatalogueFederationImport, 1},
      {&kCatalogueHalls, 47},           {&kCatalogueTasks, 11},   {&kCatalogueInventory, 8},
      {&kCatalogueOrders, 8},           {&kCatalogueEvents, 14},
  };
  int total = 0;
  for (const Expected& e : expected) {
    EXPECT_EQ(entries(*e.catalogue), e.rows) << e.catalogue->name;
    total += entries(*e.catalogue);
  }
  EXPECT_EQ(total, 188);
}

TEST(AreaCatalogueTables, NoAreaCatalogueWritesClassMOrAnEntryWithoutGrant) {
  for (const Catalogue* c :
       {&kCatalogueFederationClubs, &kCatalogueTravel, &kCatalogueCensus,
        &kCatalogueFederationOrders, &kCatalogueHonours, &kCatalogueMailDonors, &kCatalogueSports,
        &kCatalogueFederationImport, &kCatalogueHalls, &kCatalogueTasks, &kCatalogueInventory,
        &kCatalogueOrders, &kCatalogueEvents}) {
    for (const Row& r : c->rows) {
      if (r.kind != RowKind::Entry) continue;
      EXPECT_NE(r.entryClass, 'M') << c->name << " " << r.menu << "/" << r.entry;
      EXPECT_NE(r.form, Form::WithoutGrant) << c->name << " " << r.menu << "/" << r.entry;
      // This compares two booleans, so it fails both when any row other than the sports
      // catalogue's 0/60 skips the rewrite and when 0/60 itself is rewritten.
      EXPECT_EQ(r.form == Form::WithGrantNoRewrite, c == &kCatalogueSports && r.menu == 0)
          << c->name << " " << r.menu << "/" << r.entry;
    }
  }
}

TEST(AreaCatalogueTables, GatesTitlesAndTheRemoval) {
  // ASSERT rather than EXPECT, because the index loop below would read past the gate if it held
  // fewer than three conditions.
  ASSERT_EQ(kCatalogueHalls.gate.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(kCatalogueHalls.gate[i].subject, Subject::InstallationNumber);
    EXPECT_TRUE(kCatalogueHalls.gate[i].equal);
  }
  EXPECT_EQ(kCatalogueHalls.gate[0].value, "30005");
  EXPECT_EQ(kCatalogueHalls.gate[1].value, "00003");
  EXPECT_EQ(kCatalogueHalls.gate[2].value, "99998");
  // For the order gate only subject and value are checked: type BRASEL first, then number 99999.
  ASSERT_EQ(kCatalogueOrders.gate.size(), 2u);
  EXPECT_EQ(kCatalogueOrders.gate[0].subject, Subject::InstallationType);
  EXPECT_EQ(kCatalogueOrders.gate[0].value, "BRASEL");
  EXPECT_EQ(kCatalogueOrders.gate[1].subject, Subject::InstallationNumber);
  EXPECT_EQ(kCatalogueOrders.gate[1].value, "99999");

  struct Title {
    const Catalogue* catalogue;
    int menu;
    const char* text;
  };
  for (const Title& t : {Title{&kCatalogueHalls, 18, "Hallenverwaltung"},
                         Title{&kCatalogueTasks, 17, "Aufgaben"},
                         Title{&kCatalogueEvents, 12, "Veranstaltungen"}}) {
    // Each titled catalogue must open with its title row, so UT00S is told of the menu before any
    // of that menu's entries are written.
    const Row& first = t.catalogue->rows.front();
    EXPECT_EQ(first.kind, RowKind::SectionTitle) << t.catalogue->name;
    EXPECT_EQ(first.menu, t.menu) << t.catalogue->name;
    EXPECT_EQ(str(first.text), padded(t.text)) << t.catalogue->name;
  }

  // The removal stands between 510/126 and 510/300, and nothing writes 510/30.
  std::size_t removal = indexOf(kCatalogueHalls, RowKind::Remove, 510, 30);
  // Stops the test if no removal row exists. Otherwise removal would equal rows.size(), and the
  // neighbour checks would compare against a past-the-end index.
  ASSERT_LT(removal, kCatalogueHalls.rows.size());
  EXPECT_EQ(indexOf(kCatalogueHalls, RowKind::Entry, 510, 126) + 1, removal);
  EXPECT_EQ(indexOf(kCatalogueHalls, RowKind::Entry, 510, 300), removal + 1);
  // The not-found value rows.size() shows that no Entry row writes 510/30, so nothing later in the
  // table undoes the removal.
  EXPECT_EQ(indexOf(kCatalogueHalls, RowKind::Entry, 510, 30), kCatalogueHalls.rows.size());
}

TEST(AreaCatalogueTables, RowConditions) {
  struct Case {
    const Catalogue* catalogue;
    int menu, entry;
    Subject subject;
    bool equal;
    const char* value;
  };
  const Case cases[] = {
      {&kCatalogueFederationClubs, 940, 110, Subject::InstallationNumber, false, "02003"},
      {&kCatalogueFederationClubs, 3, 400, Subject::InstallationNumber, true, "20109"},
      {&kCatalogueFederationClubs, 940, 200, Subject::InstallationNumber, true, "20109"},
      {&kCatalogueFederationClubs, 940, 210, Subject::InstallationNumber, true, "20109"},
      {&kCatalogueHonours, 300, 500, Subject::InstallationNumber, false, "02003"},
      {&kCatalogueFederationOrders, 60, 10, Subject::RegionCode, true, "BAY"},
      {&kCatalogueHalls, 502, 31, Subject::InstallationNumber, true, "30005"},
      {&kCatalogueHalls, 502, 32, Subject::InstallationNumber, true, "30005"},
      {&kCatalogueHalls, 502, 35, Subject::InstallationNumber, true, "30005"},
  };
  // The case table and the travel loop each cover nine conditioned rows, so a total of 18 shows
  // that no other row in any area catalogue carries a condition.
  int conditioned = 0;
  for (const Case& c : cases) {
    const Row& r = rowAt(*c.catalogue, c.menu, c.entry);
    EXPECT_EQ(r.when.subject, c.subject) << c.menu << "/" << c.entry;
    EXPECT_EQ(r.when.equal, c.equal) << c.menu << "/" << c.entry;
    EXPECT_EQ(r.when.value, c.value) << c.menu << "/" << c.entry;
  }
  // The travel block of installation 00168: the first nine rows, and no other.
  for (std::size_t i = 0; i < kCatalogueTravel.rows.size(); ++i) {
    const Condition& w = kCatalogueTravel.rows[i].when;
    // For the travel block only subject and value are compared. Every row from index 9 onward must
    // have no condition at all.
    if (i < 9) {
      EXPECT_EQ(w.subject, Subject::InstallationNumber) << i;
      EXPECT_EQ(w.value, "00168") << i;
    } else {
      EXPECT_TRUE(w.always()) << i;
    }
  }
  for (const Catalogue* c :
       {&kCatalogueFederationClubs, &kCatalogueTravel, &kCatalogueCensus,
        &kCatalogueFederationOrders, &kCatalogueHonours, &kCatalogueMailDonors, &kCatalogueSports,
        &kCatalogueFederationImport, &kCatalogueHalls, &kCatalogueTasks, &kCatalogueInventory,
        &kCatalogueOrders, &kCatalogueEvents})
    for (const Row& r : c->rows)
      if (!r.when.always()) ++conditioned;
  EXPECT_EQ(conditioned, 18);  // four clubs, nine travel, one honours, one orders, three halls

  // 12/20 is the one row with a program chosen by a condition.
  const Row& participants = rowAt(kCatalogueEvents, 12, 20);
  EXPECT_EQ(str(participants.program), "PV61");
  // altProgram replaces program when this condition holds. A MOLSER installation stores PV6V at
  // 12/20, while the other types keep PV61.
  EXPECT_EQ(participants.programCondition.subject, Subject::InstallationType);
  EXPECT_EQ(participants.programCondition.value, "MOLSER");
  EXPECT_EQ(str(participants.altProgram), "PV6V");
}

}  // namespace
}  // namespace menu::catalogue
