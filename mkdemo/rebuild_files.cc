/*
 * Builds the demo's record files for the reorganisation programs in memory, each starting from its
 * reorg layout through emptyFile and getting records written field by field through Fill's chained
 * setters. rebuildFiles writes FR52 and FM70 itself, then lets accountingFiles and memberFiles
 * append theirs, so the vector holds FR52, FM70, FM76, FM77, FM78, FMA1, FM00, FM01, FM02, FM03,
 * FM04, FHM01 and FHM02 in that order. Field positions are fixed byte offsets and lengths within
 * each record, and text goes from UTF-8 to CP850 before it is stored.
 */
#include "mkdemo/rebuild_files.h"

#include <string>
#include <string_view>

#include "records/cp850.h"
#include "records/field.h"
#include "reorg/rebuilt_files.h"

namespace demo {

namespace {

using Record = std::vector<std::uint8_t>;

DemoFile emptyFile(const reorg::FileLayout& layout) {
  // Name, record length and key definitions all come from the layout; the record list starts empty
  // and is filled by the caller.
  return {std::string(layout.name), layout.recordLength, reorg::keyDefsOf(layout), {}};
}

// A blank record of the file, to be filled field by field.
struct Fill {
  Record r;
  // Every byte starts as a blank, so a field that is never set stays blank; that is how Clara's
  // FM02 amount and the FM78 code of booking 3 end up blank.
  explicit Fill(std::size_t length) : r(length, ' ') {}
  // Each setter returns the same Fill, so a record is built in one chained expression and its
  // bytes taken through r.
  Fill& packed(std::size_t at, std::size_t length, std::int64_t v) {
    records::setPacked(r, {at, length}, v);
    return *this;
  }
  Fill& digits(std::size_t at, std::size_t length, std::uint64_t v) {
    records::setDigits(r, {at, length}, v);
    return *this;
  }
  Fill& text(std::size_t at, std::size_t length, std::string_view utf8) {
    records::setText(r, {at, length}, records::toCp850(utf8));
    return *this;
  }
};

// The members of the demo (client, number, name, birth date CCYYMMDD), in the order in which they
// lie in FM01.DAT. Anna's century "00" is what packmbr repairs to "19".
struct Member {
  int client;
  int number;
  std::string_view name;
  std::string_view born;
};
constexpr Member kMembers[] = {
    {1, 3, "Weiß, Clara", "19820707"},  {2, 1, "Brandt, Otto", "19590114"},
    {1, 1, "Müller, Anna", "00680521"}, {1, 4, "Öztürk, Emre", "19990930"},
    {1, 2, "Schäfer, Jürgen", "19751203"},
};

// The key the member files share: client packed into bytes 0 and 1, member number as three digits
// in bytes 2 to 4.
Fill memberKey(std::size_t length, const Member& m) {
  Fill f(length);
  f.packed(0, 2, m.client).digits(2, 3, static_cast<std::uint64_t>(m.number));
  return f;
}

void memberFiles(std::vector<DemoFile>& out) {
  DemoFile fm01 = emptyFile(reorg::kFM01), fm00 = emptyFile(reorg::kFM00), fm02 = emptyFile(reorg::kFM02),
           fm03 = emptyFile(reorg::kFM03), fm04 = emptyFile(reorg::kFM04), fhm01 = emptyFile(reorg::kFHM01),
           fhm02 = emptyFile(reorg::kFHM02);
  // n counts the members from 1 in kMembers order; odd n gets "A01", even n "A02", and n also
  // decides the departments below.
  int n = 0;
  for (const auto& m : kMembers) {
    ++n;
    fm01.records.push_back(memberKey(693, m)
                               .text(13, 30, m.name)
                               .text(318, 8, m.born)
                               .text(339, 3, n % 2 ? "A01" : "A02")
                               .text(342, 3, "B10")
                               .text(345, 1, m.client == 1 ? "J" : "N")
                               .r);
    Fill name(35);
    name.packed(0, 2, m.client).text(2, 30, m.name).digits(32, 3, static_cast<std::uint64_t>(m.number));
    fm00.records.push_back(name.r);
    // One department each, two for the first members; Clara's amount is blank (packed zero after
    // the rebuild).
    for (int dept = 2; dept >= (n <= 2 ? 1 : 2); --dept) {
      Fill d = memberKey(200, m);
      d.digits(5, 2, static_cast<std::uint64_t>(dept))
          .text(17, 2, dept == 1 ? "TU" : "FB")
          .text(19, 2, "01")
          .text(33, 2, "24")
          .text(41, 10, dept == 1 ? "Turnen" : "Fußball");
      if (n != 1) d.packed(70, 4, 4800 + 1200 * dept);
      fm02.records.push_back(d.r);
    }
    fm03.records.push_back(memberKey(85, m).digits(5, 4, 1).text(9, 30, "Ehrennadel in Silber").r);
  }
  // The order 4, 1, 3, 2 keeps these keys unsorted; FHM01 and FHM02 store 20240000 + i,
  // zero-padded to 19 or 21 digits.
  for (int i : {4, 1, 3, 2}) {
    fm04.records.push_back(Fill(82).digits(0, 6, static_cast<std::uint64_t>(i)).text(6, 30, "Vereinsheim").r);
    fhm01.records.push_back(Fill(514).digits(0, 19, static_cast<std::uint64_t>(20240000 + i)).text(19, 30, "Adresse geändert").r);
    fhm02.records.push_back(Fill(214).digits(0, 21, static_cast<std::uint64_t>(20240000 + i)).text(21, 30, "Abteilung gewechselt").r);
  }
  // Appends in FM00, FM01, FM02, FM03, FM04, FHM01, FHM02 order; the moved-from locals are not
  // touched again.
  for (auto* f : {&fm00, &fm01, &fm02, &fm03, &fm04, &fhm01, &fhm02}) out.push_back(std::move(*f));
}

void accountingFiles(std::vector<DemoFile>& out) {
  DemoFile fm76 = emptyFile(reorg::kFM76), fm77 = emptyFile(reorg::kFM77), fm78 = emptyFile(reorg::kFM78),
           fma1 = emptyFile(reorg::kFMA1);
  // The clients' last booking numbers are zero: packacc sets them from their bookings.
  for (int client : {2, 1})
    fm76.records.push_back(Fill(100).packed(0, 2, client).packed(5, 4, 0).text(10, 30, "Finanzbuchhaltung").r);
  struct Booking {
    int client, number;
    std::string_view text;
  };
  constexpr Booking kBookings[] = {{1, 5, "Hallenmiete März"}, {2, 2, "Spende"},          {1, 1, "Beitrag Müller"},
                                   {1, 3, "Beitrag Schäfer"},   {2, 1, "Beitrag Brandt"}, {1, 2, "Beitrag Weiß"},
                                   {1, 4, "Übungsleiter"}};
  int n = 0;
  for (const auto& b : kBookings) {
    ++n;
    // n % 3 + 1 cycles the three-digit field at 12 through 200, 300, 100 for bookings 1, 2, 3, and
    // so on.
    fm77.records.push_back(Fill(120)
                               .packed(0, 2, b.client)
                               .packed(2, 4, b.number)
                               .digits(12, 3, static_cast<std::uint64_t>(100 * (n % 3 + 1)))
                               .text(15, 30, b.text)
                               .text(56, 3, "120")
                               .text(59, 3, "800")
                               .r);
    // The one of number 3 has no digits in its code: packacc writes "000".
    fm78.records.push_back(Fill(30)
                               .packed(0, 2, b.client)
                               .packed(2, 4, b.number)
                               .text(6, 2, "S1")
                               .text(8, 4, "K120")
                               .text(17, 3, b.number == 3 ? "" : "042")
                               .r);
  }
  // FMA1 gets nine-digit keys in the order 3, 1, 2.
  for (int i : {3, 1, 2})
    fma1.records.push_back(Fill(400).digits(0, 9, static_cast<std::uint64_t>(i)).text(9, 40, "Anlage: Kassenbuch").r);
  for (auto* f : {&fm76, &fm77, &fm78, &fma1}) out.push_back(std::move(*f));
}

}  // namespace

std::vector<DemoFile> rebuildFiles() {
  std::vector<DemoFile> out;
  DemoFile fr52 = emptyFile(reorg::kFR52);
  constexpr std::string_view kPlaces[] = {"Turnhalle am Markt", "Sportplatz Süd", "Schwimmbad", "Gymnastikraum",
                                          "Vereinsheim", "Kegelbahn"};
  // Record i takes kPlaces[i - 1] as its name, so record 1 is "Turnhalle am Markt", and the four
  // digits at 168 hold 10 * i, e.g. 30 for record 3.
  for (int i : {3, 1, 5, 2, 6, 4})
    fr52.records.push_back(Fill(310)
                               .digits(0, 4, static_cast<std::uint64_t>(i))
                               .text(10, 30, kPlaces[i - 1])
                               .digits(168, 4, static_cast<std::uint64_t>(10 * i))
                               .r);
  out.push_back(std::move(fr52));

  DemoFile fm70 = emptyFile(reorg::kFM70);
  struct Item {
    int client, member;
    std::string_view date;
    int sequence;
    std::string_view text;
  };
  // The items are not in client and member order, and member 3 of client 1 has two items with
  // different dates and sequences.
  constexpr Item kItems[] = {{1, 2, "20240115", 1, "Beitrag 1. Halbjahr 2024"}, {1, 1, "20240715", 1, "Beitrag 2. Halbjahr 2024"},
                             {2, 1, "20240115", 1, "Beitrag 2024"},             {1, 1, "20240115", 1, "Beitrag 1. Halbjahr 2024"},
                             {1, 3, "20240301", 2, "Hallenschlüssel"},          {1, 3, "20240115", 1, "Beitrag 1. Halbjahr 2024"}};
  for (const auto& it : kItems) {
    Fill f(150);
    f.packed(0, 2, it.client)
        .digits(2, 3, static_cast<std::uint64_t>(it.member))
        .text(5, 8, it.date)
        .digits(13, 3, static_cast<std::uint64_t>(it.sequence))
        .text(16, 40, it.text)
        .text(72, 4, "0100")
        .digits(86, 8, 4800)
        .text(114, 4, "BEIT");
    fm70.records.push_back(f.r);
  }
  out.push_back(std::move(fm70));
  // Appended after FR52 and FM70, so the accounting files precede the member files.
  accountingFiles(out);
  memberFiles(out);
  return out;
}

}  // namespace demo
