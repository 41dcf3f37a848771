// The area catalogues in a run of the updater on real menu files: what they leave in FX01.DAT and
// FX02.DAT, what they hand to UT00S, and what they leave alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "menu/catalogue/catalogue.h"
#include "menu/catalogue/test_support.h"
#include "platform/runtime/call.h"
#include "records/menu_files.h"
#include "records/requests.h"
#include "tools/rftool/rfutil.h"

namespace menu::catalogue {
namespace {

using testing::InstallationSpec;
using testing::StoredEntry;
using testing::UpdaterFixture;
using ML = records::MenuRecordLayout;
using RL = records::RightsRecordLayout;
using TL = records::SectionTitleRecordLayout;

std::string key(int menu, int entry) { return std::to_string(menu) + "/" + std::to_string(entry); }
std::string padded(std::string s, std::size_t n) { return s.append(n - s.size(), ' '); }
std::string bytesOf(const rfutil::Bytes& r, records::Field f) {
  return std::string(r.begin() + f.offset, r.begin() + f.end());
}

std::string describe(const InstallationSpec& s) {
  return s.type + " '" + s.memberSwitch + s.variant + "' " + s.number + " '" + s.region + "'";
}

// A first run on empty files with one level-N user.
class AreaRun : public ::testing::Test {
 protected:
  void run(const InstallationSpec& spec) {
    auto common = fx.commonArea(spec);
    fx.run(common);
  }
  UpdaterFixture fx;
};

// The entry 0/60 of the sports catalogue is written only when new; the rest of the catalogue
// rewrites what it finds.
TEST_F(AreaRun, SportsLeavesAnExistingTopEntryAsItIs) {
  fx.addUser(1, "ANNA", 'N');
  fx.putEntry(0, 60, "ALT060", "Eigener Sportbetrieb", "PX99", 'H', 'Z');
  fx.putEntry(60, 450, "ALT450", "Alte Veranstaltungen", "PX98", 'H', 'Z');
  run({.type = "PELUNO", .memberSwitch = 'N'});

  auto entries = fx.entriesByKey();
  const StoredEntry& top = entries[key(0, 60)];
  EXPECT_EQ(top.stamp, "ALT060");
  EXPECT_EQ(top.type, 'Z');
  EXPECT_EQ(top.text, padded("Eigener Sportbetrieb", 40));
  EXPECT_EQ(top.program, "PX99");
  EXPECT_EQ(top.entryClass, 'H');

  const StoredEntry& events = entries[key(60, 450)];
  EXPECT_EQ(events.stamp, fx.header());
  EXPECT_EQ(events.type, ' ');
  EXPECT_EQ(events.text, padded("RTF-Veranstaltungen", 40));
  EXPECT_EQ(events.program, "    ");
  EXPECT_EQ(events.entryClass, 'N');
  // Neither entry was new, so no program of theirs was granted by them.
  EXPECT_FALSE(fx.rightsOf("ANNA").count("PX99 "));
}

// The keys that a hall run writes after its removal of 510/30: the rest of the hall catalogue,
// then the order catalogue where its gate lets it in.
std::set<std::string> keysWrittenAfterTheRemoval(bool ordersRun) {
  std::set<std::string> out;
  bool after = false;
  for (const Row& r : kCatalogueHalls.rows) {
    if (r.kind == RowKind::Remove) after = true;
    else if (after && r.kind == RowKind::Entry) out.insert(key(r.menu, r.entry));
  }
  if (ordersRun)
    for (const Row& r : kCatalogueOrders.rows) out.insert(key(r.menu, r.entry));
  return out;
}

TEST_F(AreaRun, HallsRemove510_30KeepItsRightsAndLaterEntriesCarryItsStamp) {
  fx.addUser(1, "ANNA", 'N');
  fx.putEntry(510, 30, "OLD510", "Abrechnung alt", "PH30");
  records::RightsRecord right;
  records::setRightsKey(right, 1, "ANNA", "PH30");
  records::setText(right, RL::GrantDate, "990101");
  records::setText(right, RL::GrantMark, "1");
  records::setText(right, RL::RightFlag, "J");
  const rfutil::Bytes rightImage(right.bytes.begin(), right.bytes.end());
  ASSERT_EQ(rfutil::loadRecords("FX02.DAT", {rightImage}), records::kStatusOk);

  // BRASEL with a hall number: the hall catalogue, then the order catalogue after it.
  run({.type = "BRASEL", .number = "30005"});

  auto entries = fx.entriesByKey();
  EXPECT_FALSE(entries.count(key(510, 30)));
  auto rights = fx.rightsOf("ANNA");
  ASSERT_TRUE(rights.count("PH30 "));
  EXPECT_EQ(rights["PH30 "], std::string(right.bytes.begin(), right.bytes.end()));

  const std::string header = fx.header();
  ASSERT_NE(header, "OLD510");
  const auto later = keysWrittenAfterTheRemoval(true);
  ASSERT_EQ(later.size(), 16u + 8u);
  int stamped = 0;
  for (const auto& [k, e] : entries) {
    if (k == key(0, 0)) continue;
    if (later.count(k)) {
      EXPECT_EQ(e.stamp, "OLD510") << k;
      ++stamped;
    } else {
      EXPECT_EQ(e.stamp, header) << k;
    }
  }
  EXPECT_EQ(stamped, 24);
  // The hall entries written after the removal were new and granted as usual.
  EXPECT_TRUE(rights.count("PH24 "));
  EXPECT_EQ(rights["PH24 "][RL::RightFlag.offset], ' ');
}

TEST_F(AreaRun, HallsWithoutEntry510_30LeaveEveryStampAsTheHeaders) {
  fx.addUser(1, "ANNA", 'N');
  run({.type = "MOLSER", .number = "99998"});
  auto entries = fx.entriesByKey();
  EXPECT_TRUE(entries.count(key(0, 18)));
  EXPECT_FALSE(entries.count(key(502, 31)));
  for (const auto& [k, e] : entries) EXPECT_EQ(e.stamp, fx.header()) << k;
}

// A row that its condition, or its catalogue's gate, leaves out does not touch a stored entry of
// its key.
TEST_F(AreaRun, SkippedRowsLeaveStoredEntriesUntouched) {
  struct Case {
    InstallationSpec spec;
    std::vector<std::pair<int, int>> keys;
  };
  const Case cases[] = {
      {{.type = "PELUNO", .variant = 'V', .number = "02003"}, {{940, 110}, {300, 500}, {3, 400}}},
      {{.type = "PELUNO", .variant = 'V'}, {{3, 400}, {940, 200}, {940, 210}}},
      {{.type = "QUINTO"}, {{25, 40}, {55, 40}, {55, 60}, {714, 5}, {55, 50}, {714, 2}, {711, 10},
                            {711, 40}, {716, 3}}},
      {{.type = "TARMIK", .memberSwitch = 'N', .number = "00111", .region = "BY "}, {{60, 10}}},
      {{.type = "MOLSER", .number = "00003"}, {{502, 31}, {502, 32}, {502, 35}}},
      {{.type = "TARMIK", .memberSwitch = 'N', .number = "30006"}, {{510, 30}, {0, 18}}},
      {{.type = "QUINTO", .number = "99998"}, {{0, 15}, {15, 5}, {360, 10}, {0, 12}, {12, 20}}},
  };
  for (const Case& c : cases) {
    UpdaterFixture one;
    one.addUser(1, "ANNA", 'N');
    for (auto [menu, entry] : c.keys)
      one.putEntry(menu, entry, "KEEPME", "Eigener Eintrag", "PX99");
    auto common = one.commonArea(c.spec);
    one.run(common);
    auto entries = one.entriesByKey();
    for (auto [menu, entry] : c.keys) {
      const std::string where = describe(c.spec) + " " + key(menu, entry);
      const StoredEntry& e = entries[key(menu, entry)];
      EXPECT_EQ(e.stamp, "KEEPME") << where;
      EXPECT_EQ(e.text, padded("Eigener Eintrag", 40)) << where;
      EXPECT_EQ(e.program, "PX99") << where;
    }
  }
}

// Everything UT00S receives: CommonArea first, then the title record with root 0, the menu and
// the padded title.
struct TitleCall {
  std::string type;  // InstallationType of the CommonArea handed over
  int root, menu;
  std::string title;  // 40 characters
  bool operator==(const TitleCall&) const = default;
};
std::vector<TitleCall>& titleCalls() {
  static std::vector<TitleCall> calls;
  return calls;
}
int recordingUT00S(int count, std::uint8_t** params) {
  if (count != 2) return 1;
  records::ConstBytes rec(params[1], TL::kSize);
  titleCalls().push_back({std::string(reinterpret_cast<const char*>(params[0]), 6),
                          static_cast<int>(records::packed(rec, TL::TitleRoot).value_or(-1)),
                          static_cast<int>(records::packed(rec, TL::TitleMenu).value_or(-1)),
                          std::string(records::text(rec, TL::TitleText))});
  return 0;
}

TEST(AreaRunTitles, UT00SIsCalledWithMenuAndTitleWhereTheAreaRuns) {
  const TitleCall tasks{"", 0, 17, padded("Aufgaben", 40)};
  const TitleCall events{"", 0, 12, padded("Veranstaltungen", 40)};
  const TitleCall halls{"", 0, 18, padded("Hallenverwaltung", 40)};
  struct Case {
    InstallationSpec spec;
    std::vector<TitleCall> calls;
  };
  const Case cases[] = {
      {{.type = "TARMIK", .memberSwitch = 'N', .number = "30005"}, {tasks, events, halls}},
      {{.type = "PELUNO", .variant = 'B'}, {tasks, events}},
      {{.type = "DOVAKI", .number = "00003"}, {tasks, events, halls}},
      {{.type = "MOLSER", .number = "99999"}, {tasks, events}},
      {{.type = "QUINTO", .number = "99998"}, {tasks, halls}},
      {{.type = "BRASEL", .number = "00003"}, {halls}},
      {{.type = "BRASEL"}, {}},
  };
  for (const Case& c : cases) {
    UpdaterFixture one;
    platform::runtime::registerLinkedProgram("UT00S", &recordingUT00S);
    titleCalls().clear();
    auto common = one.commonArea(c.spec);
    one.run(common);
    std::vector<TitleCall> expected = c.calls;
    for (TitleCall& t : expected) t.type = padded(c.spec.type, 6);
    EXPECT_EQ(titleCalls(), expected) << describe(c.spec);
  }
  testing::installFakes();
}

TEST(AreaRunEvents, MolserRecordsParticipantsWithPV6VEveryOtherTypeWithPV61) {
  struct Case {
    InstallationSpec spec;
    const char* program;
  };
  const Case cases[] = {
      {{.type = "MOLSER"}, "PV6V"},
      {{.type = "TARMIK", .memberSwitch = 'N'}, "PV61"},
      {{.type = "PELUNO", .variant = 'V'}, "PV61"},
      {{.type = "DOVAKI"}, "PV61"},
  };
  for (const Case& c : cases) {
    UpdaterFixture one;
    one.addUser(1, "ANNA", 'N');
    auto common = one.commonArea(c.spec);
    one.run(common);
    EXPECT_EQ(one.entriesByKey()[key(12, 20)].program, c.program) << c.spec.type;
    auto rights = one.rightsOf("ANNA");
    std::string other = std::string(c.program) == "PV6V" ? "PV61 " : "PV6V ";
    EXPECT_TRUE(rights.count(std::string(c.program) + " ")) << c.spec.type;
    EXPECT_FALSE(rights.count(other)) << c.spec.type;
  }
}

// A menu file that served another type before: the rewrite switches the program of 12/20 but
// grants nothing for the new one.
TEST_F(AreaRun, SwitchToMolserRewritesTheProgramWithoutGrantingIt) {
  fx.addUser(1, "ANNA", 'N');
  run({.type = "TARMIK", .memberSwitch = 'N'});
  run({.type = "MOLSER"});
  EXPECT_EQ(fx.entriesByKey()[key(12, 20)].program, "PV6V");
  auto rights = fx.rightsOf("ANNA");
  EXPECT_TRUE(rights.count("PV61 "));
  EXPECT_FALSE(rights.count("PV6V "));
}

// A "-" in the Right column is a blank flag with a grant; "J" and "N" are granted as they stand.
// The first grant of a program in the run decides its flag: PM44 comes with "J" from the common
// catalogue before the hall catalogue's "N".
TEST(AreaRunRights, NewEntriesAreGrantedWithTheirRowsFlag) {
  struct Case {
    InstallationSpec spec;
    std::vector<std::pair<const char*, char>> flags;
  };
  const Case cases[] = {
      {{.type = "QUINTO", .number = "00168"},
       {{"PD59", ' '}, {"PD31", ' '}, {"PD41", 'J'}, {"PM6S", 'N'}, {"PD46", ' '}}},
      {{.type = "PELUNO", .memberSwitch = 'N'},
       {{"PL56", ' '}, {"PL36", ' '}, {"PM49", 'J'}, {"PM6K", ' '}, {"PV50", 'N'}}},
      {{.type = "TARMIK", .memberSwitch = 'N'}, {{"PM6L", ' '}, {"PMAI", 'N'}, {"PA69", 'N'}}},
      {{.type = "PELUNO", .variant = 'V', .number = "20109"},
       {{"PB50", 'J'}, {"PB93", 'J'}, {"PVMI", 'J'}, {"PRDU", 'N'}, {"PE91", ' '}, {"PR34", 'J'}}},
      {{.type = "PELUNO", .variant = 'B'}, {{"PBB4", ' '}, {"PE02", 'N'}}},
      {{.type = "MOLSER", .number = "30005"},
       {{"PH15", ' '}, {"PH62", ' '}, {"PH40", ' '}, {"PV6V", 'N'}, {"PM44", 'J'}}},
      {{.type = "BRASEL"}, {{"PA22", 'N'}, {"PA25", 'N'}}},
  };
  for (const Case& c : cases) {
    UpdaterFixture one;
    one.addUser(1, "ANNA", 'N');
    auto common = one.commonArea(c.spec);
    one.run(common);
    auto rights = one.rightsOf("ANNA");
    for (auto [program, flag] : c.flags) {
      std::string k = std::string(program) + " ";
      ASSERT_TRUE(rights.count(k)) << describe(c.spec) << " " << program;
      EXPECT_EQ(rights[k][RL::RightFlag.offset], flag) << describe(c.spec) << " " << program;
    }
  }
}

// Whole records of selected rows as FX01.DAT holds them: key, type, the 40 text bytes in code page
// 850 (umlauts, sharp s, backslash, texts that fill the field), program and class. Expected bytes
// are spelt out here, not derived from the tables.
TEST(AreaRunTexts, SelectedEntriesReadBackByteForByte) {
  struct Expect {
    int menu, entry;
    char type;
    std::string text;  // code page 850, 40 bytes
    const char* program;
    char entryClass;
  };
  struct Case {
    InstallationSpec spec;
    std::vector<Expect> rows;
  };
  const Case cases[] = {
      {{.type = "PELUNO", .variant = 'V', .number = "20109"},
       {{940, 110, ' ', "Export WK-Inhaber nach EXPORT\\FL58.DAT  ", "PB93", 'N'},
        {202, 75, ' ', "Drucken Radsportp\x84sse                   ", "PB89", 'N'},
        {210, 40, 'P', "Preisliste f\x81r PELUNO-Schnittstelle     ", "PB82", 'N'},
        {940, 100, ' ', "Exportieren f\x81r PELUNO f\x81r Bezirke      ", "PBB3", 'H'},
        {307, 835, ' ', "Bearbeiten der Ehrungsschl\x81ssel-Tabelle ", "    ", 'N'},
        {310, 50, ' ', "Jubil\x84umsliste                          ", "PR34", 'N'}}},
      {{.type = "MOLSER", .number = "30005"},
       {{510, 5, ' ', "Erstellen Abrechnungss\x84tze aus Plandatei", "PH26", 'N'},
        {17, 80, ' ', "L\x94schen erledigte Aufgaben aus Vorjahren", "PA66", 'N'},
        {510, 22, 'J', "Erstellen Jahresrechnungss\x84tze          ", "PH22", 'N'},
        {530, 800, ' ', "L\x94schen Sperrs\x84tze aus Vorjahren        ", "PH44", 'H'},
        {502, 35, ' ', "Nutzungs\x81" "bersicht                       ", "PH63", 'N'},
        {600, 10, ' ', "Pflege der Wahlgangsdateidatei          ", "PV65", 'N'},
        {790, 40, 'L', "Inventurliste                           ", "PMA6", 'N'}}},
      {{.type = "QUINTO", .number = "00168"},
       {{714, 40, 'R', "Verleihliste nach Rahmengr\x94\xE1" "e           ", "PD31", 'N'},
        {25, 40, ' ', "Sammelkontoausz\x81ge nach Reisezeitraum   ", "PM6S", 'N'},
        {711, 40, ' ', "R\x81" "ckflugliste neu                       ", "PD48", 'N'}}},
      {{.type = "TARMIK", .memberSwitch = 'N', .number = "00111", .region = "BAY"},
       {{410, 800, ' ', "Verbandsr\x81" "ckmeldung verarbeiten (.CSV)  ", "PL37", 'N'},
        {411, 55, ' ', "Datentr\x84geraustausch                    ", "PM55", 'N'},
        {60, 10, ' ', "Adressdatei f\x81r Verband ausgeben        ", "PL50", 'N'},
        {451, 22, 'P', "Vereinswertung nach Anzahl Punkte       ", "PL57", 'N'}}},
      {{.type = "BRASEL", .number = "99998"},
       {{360, 10, ' ', "Auftragsbestand als EXCEL-Datei ausgeben", "PA25", 'N'},
        {15, 900, ' ', "L\x94schen erledigte Auftr\x84ge              ", "PA80", 'N'},
        {505, 20, ' ', "Erstellen Plans\x84tze aus Dauerplandatei  ", "PH14", 'N'}}},
  };
  for (const Case& c : cases) {
    UpdaterFixture one;
    auto common = one.commonArea(c.spec);
    one.run(common);
    std::map<std::string, rfutil::Bytes> stored;
    for (const auto& r : rfutil::readAll("FX01.DAT", rfutil::Order::Key)) {
      records::ConstBytes b(r);
      stored[key(static_cast<int>(records::packed(b, ML::MenuNumber).value_or(-1)),
                 static_cast<int>(records::packed(b, ML::EntryNumber).value_or(-1)))] = r;
    }
    for (const Expect& e : c.rows) {
      const std::string k = key(e.menu, e.entry);
      ASSERT_EQ(e.text.size(), 40u) << k;
      ASSERT_TRUE(stored.count(k)) << describe(c.spec) << " " << k;
      const rfutil::Bytes& r = stored[k];
      ASSERT_EQ(r.size(), ML::kSize);
      auto mk = records::menuKey(e.menu, e.entry);
      EXPECT_TRUE(std::equal(mk.begin(), mk.end(), r.begin())) << k;
      EXPECT_EQ(r[ML::EntryType.offset], static_cast<std::uint8_t>(e.type)) << k;
      EXPECT_EQ(bytesOf(r, ML::EntryText), e.text) << describe(c.spec) << " " << k;
      EXPECT_EQ(bytesOf(r, ML::EntryProgram), e.program) << k;
      EXPECT_EQ(r[ML::EntryClass.offset], static_cast<std::uint8_t>(e.entryClass)) << k;
    }
  }
}

}  // namespace
}  // namespace menu::catalogue
