/*
 * Tests the catalogue walker against a recorder that logs each write, delete and section title it
 * is asked for, and tests the list of catalogues chosen for an installation. Each test builds a
 * CommonArea from installation type, member switch, variant, number and region, runs the walk or
 * the dispatch, and compares the log or the names with a fixed list in order. The walk tests also
 * show that a gated-out catalogue counts as not run, and that notRan sees catalogues run earlier
 * by the same walker.
 */
#include "menu/catalogue/catalogue_walker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/common_area.h"

namespace menu::catalogue {
namespace {

using CA = records::CommonAreaTarmikLayout;

// Records what a walk asks for, as short strings.
struct Recorder : CatalogueActions {
  std::vector<std::string> log;
  void writeEntry(const Row& row, const ProgramField& program) override {
    // The program field is logged with all its bytes, so the row whose program is "-" is expected
    // as a separator followed by four blanks.
    log.push_back("W " + std::to_string(row.menu) + "/" + std::to_string(row.entry) + " " +
                  std::string(program.begin(), program.end()));
  }
  void removeEntry(const Row& row) override {
    log.push_back("D " + std::to_string(row.menu) + "/" + std::to_string(row.entry));
  }
  void sectionTitle(const Row& row) override {
    // Only the first 8 bytes of the title text are logged, so "Hallenverwaltung" shows as
    // "Hallenve".
    log.push_back("T " + std::to_string(row.menu) + " " +
                  std::string(row.text.begin(), row.text.begin() + 8));
  }
};

// Sets only type, member switch, variant, number and region on the initial CommonArea; the region
// defaults to empty text.
records::TarmikCommonArea installation(std::string_view type, char memberSwitch, char variant,
                                       std::string_view number, std::string_view region = "") {
  auto c = records::initialTarmikCommonArea();
  records::setText(c, CA::InstallationType, type);
  c.bytes[CA::MemberVariantSwitch.offset] = static_cast<std::uint8_t>(memberSwitch);
  c.bytes[CA::VariantCode.offset] = static_cast<std::uint8_t>(variant);
  records::setText(c, CA::InstallationNumber, number);
  records::setText(c, CA::RegionCode, region);
  return c;
}

// A small catalogue that uses every kind of row and condition.
constexpr Row kInnerRows[] = {entry(500, 10, u8"Innen", "PIN1", 'N', '-', 'J')};
constexpr Catalogue kInner{"Inner", {}, kInnerRows};
// The gate passes when either condition holds: number 30005 or type BRASEL is walked, while TARMIK
// with 00000 writes nothing.
constexpr Condition kGate[] = {numberIs("30005"), typeIs("BRASEL")};
// 502/31 and 502/32 exclude each other on the number, 12/20 swaps to PV6V for MOLSER, and 60/10
// needs region BAY. 930/510 never appears in this walk because kInner has already run as a
// sub-catalogue above it.
constexpr Row kRows[] = {
    sectionTitle(18, u8"Hallenverwaltung"),
    entry(0, 18, u8"Hallen", "-", 'N', '-', 'N'),
    subCatalogue(kInner),
    entry(502, 31, u8"Nur 30005", "PH62", 'N', '-', '-').onlyWhen(numberIs("30005")),
    entry(502, 32, u8"Nicht 30005", "PH61", 'N', '-', '-').onlyWhen(numberIsNot("30005")),
    removeEntry(510, 30),
    entry(12, 20, u8"Teilnehmer", "PV61", 'N', '-', 'N').programWhen(typeIs("MOLSER"), "PV6V"),
    entry(60, 10, u8"Bayern", "PL50", 'N', '-', '-').onlyWhen(regionIs("BAY")),
    entry(930, 510, u8"Nach Inner", "PV42", 'H', '-', kNoGrant).onlyWhen(notRan(kInner)),
};
constexpr Catalogue kGated{"Gated", kGate, kRows};

TEST(CatalogueWalker, WalksRowsInOrderUnderTheirConditions) {
  struct Case {
    std::string_view type, number, region;
    std::vector<std::string> expected;
  };
  // TARMIK 30005 BAY gets every conditional row but 502/32 and 930/510; MOLSER loses 60/10 to its
  // empty region and gets PV6V; BRASEL 00000 gets 502/32 with PH61 instead of 502/31.
  const Case cases[] = {
      {"TARMIK", "30005", "BAY",
       {"T 18 Hallenve", "W 0/18     ", "W 500/10 PIN1", "W 502/31 PH62", "D 510/30",
        "W 12/20 PV61", "W 60/10 PL50"}},
      {"MOLSER", "30005", "",
       {"T 18 Hallenve", "W 0/18     ", "W 500/10 PIN1", "W 502/31 PH62", "D 510/30",
        "W 12/20 PV6V"}},
      {"BRASEL", "00000", "",
       {"T 18 Hallenve", "W 0/18     ", "W 500/10 PIN1", "W 502/32 PH61", "D 510/30",
        "W 12/20 PV61"}},
      {"TARMIK", "00000", "BAY", {}},  // the gate holds for neither value
  };
  for (const Case& c : cases) {
    auto common = installation(c.type, ' ', ' ', c.number, c.region);
    Recorder rec;
    CatalogueWalker walker(common, rec);
    walker.run(kGated);
    EXPECT_EQ(rec.log, c.expected) << c.type << " " << c.number;
    // A catalogue whose gate fails is not marked as run, so hasRun is false exactly where nothing
    // was logged.
    EXPECT_EQ(walker.hasRun(kGated), !c.expected.empty());
  }
}

// The first run of After writes 930/510 because kInner has not run yet; once kInner has run, the
// second run of After writes nothing, which leaves two lines in the log.
TEST(CatalogueWalker, ConditionOnAnotherCatalogueOfTheSameRun) {
  constexpr Row rows[] = {
      entry(930, 510, u8"x", "PV42", 'H', '-', kNoGrant).onlyWhen(notRan(kInner))};
  const Catalogue after{"After", {}, rows};
  auto common = installation("TARMIK", ' ', ' ', "00000");
  Recorder rec;
  CatalogueWalker walker(common, rec);
  walker.run(after);
  walker.run(kInner);
  walker.run(after);
  EXPECT_EQ(rec.log, (std::vector<std::string>{"W 930/510 PV42", "W 500/10 PIN1"}));
}

std::vector<std::string> names(records::ConstBytes common) {
  std::vector<std::string> out;
  for (const Catalogue* c : dispatchList(common)) {
    std::string n(c->name);
    // Drops a leading "Catalogue"; rfind finds the last occurrence, so the prefix goes only when
    // the word appears nowhere later in the name.
    out.push_back(n.substr(n.rfind("Catalogue") == 0 ? 9 : 0));
  }
  return out;
}

TEST(Dispatch, ChoosesTheCataloguesInOrder) {
  using V = std::vector<std::string>;
  // Every case ends with these three; for BRASEL and lowercase "tarmik" they are all that is
  // chosen, so the type is matched case-sensitively.
  const V last{"Common", "Halls", "Orders"};
  auto with = [&](V v) {
    v.insert(v.end(), last.begin(), last.end());
    return v;
  };
  struct Case {
    std::string_view type;
    char memberSwitch, variant;
    std::string_view number;
    V expected;
  };
  // TARMIK with N, B and 00111 gets FederationOrders and Sports, while N with a blank variant and
  // 00000 gets Census instead. TARMIK with variant X keeps only Tasks, Inventory and Events, and
  // DOVAKI puts Members and MailDonors first.
  const Case cases[] = {
      {"TARMIK", 'N', 'B', "00111",
       with({"Tasks", "Inventory", "Events", "Members", "MailDonors", "FederationOrders",
             "Sports"})},
      {"TARMIK", 'N', ' ', "00000",
       with({"Tasks", "Inventory", "Events", "Members", "MailDonors", "Census"})},
      {"TARMIK", 'J', 'N', "00000",
       with({"Tasks", "Inventory", "Events", "Addresses", "MailDonors"})},
      {"TARMIK", ' ', 'V', "00000",
       with({"Tasks", "Inventory", "Events", "Addresses", "Honours", "MailDonors"})},
      {"TARMIK", ' ', 'B', "00000",
       with({"Tasks", "Inventory", "Events", "Addresses", "FederationReports", "Honours",
             "MailDonors"})},
      {"TARMIK", ' ', 'X', "00000", with({"Tasks", "Inventory", "Events"})},
      {"PELUNO", 'N', 'V', "00000",
       with({"Tasks", "Inventory", "Events", "Members", "FederationOrders", "MailDonors",
             "Sports"})},
      {"PELUNO", ' ', 'V', "00000",
       with({"Tasks", "Inventory", "Events", "Addresses", "FederationClubs", "Honours",
             "MailDonors"})},
      {"PELUNO", ' ', 'B', "00000",
       with({"Tasks", "Inventory", "Events", "Addresses", "Honours", "MailDonors", "Sports",
             "FederationImport"})},
      {"PELUNO", ' ', 'N', "00000", with({"Tasks", "Inventory", "Events"})},
      {"DOVAKI", ' ', ' ', "00000",
       with({"Members", "MailDonors", "Tasks", "Inventory", "Events"})},
      {"MOLSER", 'N', 'B', "00000", with({"Tasks", "Inventory", "Events"})},
      {"QUINTO", 'N', 'B', "00000", with({"Addresses", "Travel", "Tasks", "Inventory"})},
      {"BRASEL", 'N', 'B', "00000", last},
      {"tarmik", 'N', 'B', "00000", last},
  };
  for (const Case& c : cases) {
    auto common = installation(c.type, c.memberSwitch, c.variant, c.number);
    EXPECT_EQ(names(common), c.expected) << c.type << " '" << c.memberSwitch << "' '"
                                         << c.variant << "'";
  }
}

}  // namespace
}  // namespace menu::catalogue
