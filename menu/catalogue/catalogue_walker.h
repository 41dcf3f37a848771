// The one walk over catalogue rows.
//
// A CatalogueWalker runs catalogues for one run of the updater: it tests a catalogue's gate, then
// takes its rows in order, skipping those whose condition fails, and hands each to the updater's
// actions (write an entry, remove one, announce a section title); a sub-catalogue row walks that
// catalogue in place. Conditions read CommonArea when they are tested. The walker remembers which
// catalogues it has run, for rows that depend on that.
//
//   CatalogueWalker walk(commonArea, updater);
//   for (const Catalogue* c : dispatchList(commonArea)) walk.run(*c);
#pragma once

#include <vector>

#include "menu/catalogue/catalogue.h"
#include "records/field.h"

namespace menu::catalogue {

// What a walk asks of the updater, one call per row taken.
class CatalogueActions {
 public:
  virtual ~CatalogueActions() = default;
  // `program` is the row's program, or its alternative where the row's program condition holds.
  virtual void writeEntry(const Row& row, const ProgramField& program) = 0;
  virtual void removeEntry(const Row& row) = 0;
  virtual void sectionTitle(const Row& row) = 0;
};

class CatalogueWalker {
 public:
  // `commonArea` is the tarmik CommonArea (2129 bytes); it must outlive the walker.
  CatalogueWalker(records::ConstBytes commonArea, CatalogueActions& actions);

  // Walks `c` (nothing when its gate fails); counts as run only when its gate let it in.
  void run(const Catalogue& c);
  bool holds(const Condition& c) const;
  bool hasRun(const Catalogue& c) const;

 private:
  records::ConstBytes common_;
  CatalogueActions& actions_;
  std::vector<const Catalogue*> ran_;
};

// The catalogues that one run walks, in order, chosen by InstallationType, MemberVariantSwitch,
// VariantCode and InstallationNumber: the installation's own catalogues, then the common, hall and
// order catalogues.
std::vector<const Catalogue*> dispatchList(records::ConstBytes commonArea);

}  // namespace menu::catalogue
