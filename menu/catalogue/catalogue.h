// Menu catalogues as data.
//
// A catalogue is an ordered table of rows that one walker (catalogue_walker.h) walks: each row
// writes one menu entry into FX01.DAT (and grants rights for it when it is new), removes an entry,
// announces a section title to UT00S, or runs another catalogue. Nothing in a catalogue is code: conditions are
// comparisons of one CommonArea field with a constant, and texts are UTF-8 literals turned into
// 40-byte code-page-850 fields at compile time (a text too long or not in code page 850 stops the
// build).
//
// A catalogue file defines its tables with the consteval builders below, in the column order of the
// catalogue tables (Key, Text, Program, Class, Type, Right, Condition):
//
//   namespace menu::catalogue {
//   namespace {
//   constexpr Condition kGate[] = {numberIs("30005"), numberIs("00003"), numberIs("99998")};
//   constexpr Row kRows[] = {
//       sectionTitle(18, u8"Hallenverwaltung"),
//       entry(0, 18, u8"Hallenverwaltung", "-", 'N', '-', 'N'),
//       entry(502, 31, u8"Hallenbelegungsstatistik Sonderzeiten", "PH62", 'N', '-', '-')
//           .onlyWhen(numberIs("30005")),
//       removeEntry(510, 30),
//       entry(12, 20, u8"Erfassung der Veranstaltungsteilnehmer", "PV61", 'N', '-', 'N')
//           .programWhen(typeIs("MOLSER"), "PV6V"),
//       entry(0, 60, u8"Sportbetrieb", "-", 'N', '-', '-').withoutRewrite(),
//   };
//   }  // namespace
//   const Catalogue kCatalogueHalls{"CatalogueHalls", kGate, kRows};
//   }  // namespace menu::catalogue
//
// Every catalogue named below is defined exactly once, as `const Catalogue kCatalogueX{...};` (or
// `constexpr Catalogue`) at namespace scope in menu::catalogue; the area catalogues each in a file
// area_*.cc of this folder. The build supplies an empty catalogue for a name that no file defines yet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "records/cp850.h"

namespace menu::catalogue {

using EntryTextField = std::array<std::uint8_t, 40>;
using ProgramField = std::array<std::uint8_t, 4>;

// The right-flag argument of `entry` for a row written without grant (Right "none"). The other
// values: 'J', 'N', and '-' or ' ' for a blank flag with grant.
inline constexpr char kNoGrant = '\0';

// How a row hands its entry to the writing step.
enum class Form : std::uint8_t {
  WithGrant,             // new: grant with the row's flag; existing: rewrite
  WithoutGrant,          // new: nothing more; existing: rewrite
  WithGrantNoRewrite,    // new: grant; existing: left as it is
};

// What a condition compares.
enum class Subject : std::uint8_t {
  Always,              // holds always (no condition)
  InstallationNumber,  // CommonArea bytes 994-998, five characters
  InstallationType,    // CommonArea bytes 0-5, all six characters
  RegionCode,          // CommonArea bytes 1108-1110, three characters
  CatalogueRan,        // `catalogue` has run earlier in this run
};

struct Catalogue;

// One comparison of a CommonArea field with a constant (blank-padded to the field's width), or a
// test whether another catalogue ran earlier in the same run.
struct Condition {
  Subject subject = Subject::Always;
  bool equal = true;  // false: the condition holds when the field differs
  std::string_view value;
  const Catalogue* catalogue = nullptr;

  constexpr bool always() const { return subject == Subject::Always; }
};

namespace detail {
consteval Condition compare(Subject s, std::string_view v, std::size_t width, bool equal) {
  if (v.size() > width) throw "condition value wider than its field";
  return Condition{s, equal, v, nullptr};
}
consteval ProgramField program(std::string_view p) {
  ProgramField out{' ', ' ', ' ', ' '};
  if (p == "-" || p.empty()) return out;
  if (p.size() != 4) throw "a program id has four characters";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = p[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) throw "program id: A-Z and 0-9 only";
    out[i] = static_cast<std::uint8_t>(c);
  }
  return out;
}
consteval std::uint8_t oneChar(char c) {
  if (c == '-') return ' ';
  if (c < ' ' || c > '~') throw "a flag or type is one printable character";
  return static_cast<std::uint8_t>(c);
}
consteval std::uint16_t keyNumber(int n) {
  if (n < 0 || n > 999) throw "menu and entry numbers are 0 to 999";
  return static_cast<std::uint16_t>(n);
}
}  // namespace detail

consteval Condition numberIs(std::string_view v) {
  return detail::compare(Subject::InstallationNumber, v, 5, true);
}
consteval Condition numberIsNot(std::string_view v) {
  return detail::compare(Subject::InstallationNumber, v, 5, false);
}
consteval Condition typeIs(std::string_view v) {
  return detail::compare(Subject::InstallationType, v, 6, true);
}
consteval Condition regionIs(std::string_view v) {
  return detail::compare(Subject::RegionCode, v, 3, true);
}
consteval Condition ran(const Catalogue& c) { return Condition{Subject::CatalogueRan, true, {}, &c}; }
consteval Condition notRan(const Catalogue& c) {
  return Condition{Subject::CatalogueRan, false, {}, &c};
}

enum class RowKind : std::uint8_t {
  Entry,         // write one menu entry
  Remove,        // read the entry by key into the record area, then delete it
  SectionTitle,  // call UT00S with CommonArea and a SectionTitleRecord (menu, title)
  SubCatalogue,  // walk another catalogue here
};

struct Row {
  RowKind kind = RowKind::Entry;
  std::uint16_t menu = 0;   // MenuNumber (MenuRoot is always 0)
  std::uint16_t entry = 0;  // EntryNumber
  EntryTextField text{};    // entry text, or the section title
  ProgramField program{};   // four blanks: the entry opens submenu `entry`
  std::uint8_t entryClass = 'N';
  std::uint8_t type = ' ';   // EntryType
  Form form = Form::WithGrant;
  std::uint8_t right = ' ';  // the right flag of the grant forms
  Condition when{};          // the row is taken only when this holds
  Condition programCondition{};  // when this holds, `altProgram` replaces `program`
  ProgramField altProgram{};
  const Catalogue* sub = nullptr;

  consteval Row onlyWhen(Condition c) const {
    Row r = *this;
    r.when = c;
    return r;
  }
  consteval Row programWhen(Condition c, std::string_view p) const {
    Row r = *this;
    r.programCondition = c;
    r.altProgram = detail::program(p);
    return r;
  }
  consteval Row withoutRewrite() const {
    if (form == Form::WithoutGrant) throw "only a row with grant can be written without rewrite";
    Row r = *this;
    r.form = Form::WithGrantNoRewrite;
    return r;
  }
};

// One menu entry, in the column order of the catalogue tables: key (menu, entry), text, program
// ("-" for a submenu entry), class, type ('-' or ' ' for blank), right ('J', 'N', '-' or ' ' for a
// blank flag with grant, kNoGrant for no grant).
consteval Row entry(int menu, int entryNumber, std::u8string_view text, std::string_view program,
                    char entryClass, char type, char right) {
  Row r;
  r.kind = RowKind::Entry;
  r.menu = detail::keyNumber(menu);
  r.entry = detail::keyNumber(entryNumber);
  r.text = records::cp850Field<40>(text);
  r.program = detail::program(program);
  if (entryClass != 'N' && entryClass != 'H' && entryClass != 'M') throw "class is N, H or M";
  r.entryClass = static_cast<std::uint8_t>(entryClass);
  r.type = detail::oneChar(type);
  if (right == kNoGrant) {
    r.form = Form::WithoutGrant;
    r.right = ' ';
  } else {
    if (right != 'J' && right != 'N' && right != '-' && right != ' ') throw "right is J, N or blank";
    r.form = Form::WithGrant;
    r.right = detail::oneChar(right);
  }
  return r;
}

// Reads entry (menu, entry) by key into the record area, then deletes it; statuses are not looked at.
consteval Row removeEntry(int menu, int entryNumber) {
  Row r;
  r.kind = RowKind::Remove;
  r.menu = detail::keyNumber(menu);
  r.entry = detail::keyNumber(entryNumber);
  return r;
}

// Calls UT00S with CommonArea and a SectionTitleRecord for `menu` with `title`.
consteval Row sectionTitle(int menu, std::u8string_view title) {
  Row r;
  r.kind = RowKind::SectionTitle;
  r.menu = detail::keyNumber(menu);
  r.text = records::cp850Field<40>(title);
  return r;
}

// Walks `c` at this place.
consteval Row subCatalogue(const Catalogue& c) {
  Row r;
  r.kind = RowKind::SubCatalogue;
  r.sub = &c;
  return r;
}

struct Catalogue {
  std::string_view name;
  std::span<const Condition> gate;  // empty: always runs; else runs when any of them holds
  std::span<const Row> rows;
};

// The updater's own catalogues.
extern const Catalogue kCatalogueSystemEntries;       // menu 99: PX03, PX13
extern const Catalogue kCatalogueCommon;
extern const Catalogue kCatalogueMembers;
extern const Catalogue kCatalogueAddresses;
extern const Catalogue kCatalogueMasterSheets;        // submenu 500 of both variants
extern const Catalogue kCatalogueFederationReports;

// The area catalogues (files area_*.cc).
extern const Catalogue kCatalogueFederationClubs;
extern const Catalogue kCatalogueTravel;
extern const Catalogue kCatalogueCensus;
extern const Catalogue kCatalogueFederationOrders;
extern const Catalogue kCatalogueHonours;
extern const Catalogue kCatalogueMailDonors;
extern const Catalogue kCatalogueSports;
extern const Catalogue kCatalogueFederationImport;
extern const Catalogue kCatalogueHalls;
extern const Catalogue kCatalogueTasks;
extern const Catalogue kCatalogueInventory;
extern const Catalogue kCatalogueOrders;
extern const Catalogue kCatalogueEvents;

}  // namespace menu::catalogue
