/*
 * Tests catalogue conditions against CommonArea, walks catalogues depth-first through the
 * updater's actions, and chooses which catalogues one run walks for an installation. run checks
 * the gate and records the catalogue in ran_. It then passes each row it takes to
 * CatalogueActions, or recurses into a sub-catalogue. holds reads ran_ through hasRun, so whether
 * ran and notRan hold depends on the order dispatchList returns and on where sub-catalogue rows
 * stand.
 */
#include "menu/catalogue/catalogue_walker.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "records/common_area.h"

namespace menu::catalogue {

namespace {

using L = records::CommonAreaTarmikLayout;

// The field compared with `value`, blank-padded to the field's width.
bool fieldEquals(records::ConstBytes common, records::Field f, std::string_view value) {
  return records::equals(common, f, value);
}

}  // namespace

CatalogueWalker::CatalogueWalker(records::ConstBytes commonArea, CatalogueActions& actions)
    : common_(commonArea), actions_(actions) {}

// Always holds even when `equal` is false. For the other subjects the comparison result is matched
// against `equal`: numberIsNot("00168") holds for installation 00111 and fails for 00168.
bool CatalogueWalker::holds(const Condition& c) const {
  bool same = false;
  switch (c.subject) {
    case Subject::Always:
      return true;
    case Subject::InstallationNumber:
      same = fieldEquals(common_, L::InstallationNumber, c.value);
      break;
    case Subject::InstallationType:
      same = fieldEquals(common_, L::InstallationType, c.value);
      break;
    case Subject::RegionCode:
      same = fieldEquals(common_, L::RegionCode, c.value);
      break;
    case Subject::CatalogueRan:
      // A condition without a catalogue counts as not run, so its notRan form holds.
      same = c.catalogue != nullptr && hasRun(*c.catalogue);
      break;
  }
  return same == c.equal;
}

// Linear search over ran_; a catalogue that ran twice is listed twice, which does not change the
// answer.
bool CatalogueWalker::hasRun(const Catalogue& c) const {
  return std::find(ran_.begin(), ran_.end(), &c) != ran_.end();
}

void CatalogueWalker::run(const Catalogue& c) {
  if (!c.gate.empty() &&
      std::none_of(c.gate.begin(), c.gate.end(), [this](const Condition& g) { return holds(g); }))
    return;
  // Recorded before the rows, so ran(c) already holds inside c's own rows and its sub-catalogues;
  // a catalogue whose gate failed is never recorded.
  ran_.push_back(&c);
  for (const Row& row : c.rows) {
    if (!holds(row.when)) continue;
    switch (row.kind) {
      case RowKind::Entry: {
        // The always() test is needed because holds returns true for an unset condition, which
        // would hand over the zero-filled altProgram. With programWhen(typeIs("MOLSER"), "PV6V"),
        // a MOLSER installation gets PV6V and any other installation gets the row's own program.
        bool alternative = !row.programCondition.always() && holds(row.programCondition);
        actions_.writeEntry(row, alternative ? row.altProgram : row.program);
        break;
      }
      case RowKind::Remove:
        actions_.removeEntry(row);
        break;
      case RowKind::SectionTitle:
        actions_.sectionTitle(row);
        break;
      case RowKind::SubCatalogue:
        if (row.sub != nullptr) run(*row.sub);
        break;
    }
  }
}

// --- dispatch ------------------------------------------------------------------------------------

namespace {

// One line of the dispatch table; the first line that matches chooses the catalogues.
struct Route {
  std::string_view type;        // InstallationType, all six characters; empty: any
  char memberSwitch;            // 'N': switch "N"; '!': switch not "N"; 0: any
  char variant;                 // VariantCode; 0: any
  std::string_view number;      // InstallationNumber; empty: any
  // A route naming fewer than nine catalogues leaves the remaining slots null.
  std::array<const Catalogue*, 9> catalogues;  // ends at the first null
};

const Catalogue* const T = &kCatalogueTasks;
const Catalogue* const I = &kCatalogueInventory;
const Catalogue* const E = &kCatalogueEvents;

// Order decides, since the first matching route wins. TARMIK with switch N and number 00111 takes
// the first line, and any other number takes the second. A TARMIK whose switch is not N and whose
// variant is none of N, V or B falls to {T, I, E}.
const Route kRoutes[] = {
    {"TARMIK", 'N', 0, "00111",
     {T, I, E, &kCatalogueMembers, &kCatalogueMailDonors, &kCatalogueFederationOrders,
      &kCatalogueSports}},
    {"TARMIK", 'N', 0, {}, {T, I, E, &kCatalogueMembers, &kCatalogueMailDonors, &kCatalogueCensus}},
    {"TARMIK", '!', 'N', {}, {T, I, E, &kCatalogueAddresses, &kCatalogueMailDonors}},
    {"TARMIK", '!', 'V', {},
     {T, I, E, &kCatalogueAddresses, &kCatalogueHonours, &kCatalogueMailDonors}},
    {"TARMIK", '!', 'B', {},
     {T, I, E, &kCatalogueAddresses, &kCatalogueFederationReports, &kCatalogueHonours,
      &kCatalogueMailDonors}},
    {"TARMIK", 0, 0, {}, {T, I, E}},
    {"PELUNO", 'N', 0, {},
     {T, I, E, &kCatalogueMembers, &kCatalogueFederationOrders, &kCatalogueMailDonors,
      &kCatalogueSports}},
    {"PELUNO", '!', 'V', {},
     {T, I, E, &kCatalogueAddresses, &kCatalogueFederationClubs, &kCatalogueHonours,
      &kCatalogueMailDonors}},
    {"PELUNO", '!', 'B', {},
     {T, I, E, &kCatalogueAddresses, &kCatalogueHonours, &kCatalogueMailDonors, &kCatalogueSports,
      &kCatalogueFederationImport}},
    {"PELUNO", 0, 0, {}, {T, I, E}},
    {"DOVAKI", 0, 0, {}, {&kCatalogueMembers, &kCatalogueMailDonors, T, I, E}},
    {"MOLSER", 0, 0, {}, {T, I, E}},
    {"QUINTO", 0, 0, {}, {&kCatalogueAddresses, &kCatalogueTravel, T, I}},
};

bool matches(const Route& r, records::ConstBytes common) {
  if (!r.type.empty() && !records::equals(common, L::InstallationType, r.type)) return false;
  // Only the first byte of MemberVariantSwitch is read, and the variant is likewise compared as a
  // single byte.
  bool switchN = common[L::MemberVariantSwitch.offset] == 'N';
  if (r.memberSwitch == 'N' && !switchN) return false;
  if (r.memberSwitch == '!' && switchN) return false;
  if (r.variant != 0 && common[L::VariantCode.offset] != static_cast<std::uint8_t>(r.variant))
    return false;
  if (!r.number.empty() && !records::equals(common, L::InstallationNumber, r.number)) return false;
  return true;
}

}  // namespace

// An installation type that no route names gets no catalogues of its own, only the three appended
// after the loop.
std::vector<const Catalogue*> dispatchList(records::ConstBytes commonArea) {
  std::vector<const Catalogue*> list;
  for (const Route& r : kRoutes) {
    if (!matches(r, commonArea)) continue;
    for (const Catalogue* c : r.catalogues)
      if (c != nullptr) list.push_back(c);
    break;
  }
  list.push_back(&kCatalogueCommon);
  list.push_back(&kCatalogueHalls);
  list.push_back(&kCatalogueOrders);
  return list;
}

}  // namespace menu::catalogue
