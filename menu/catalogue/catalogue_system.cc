// The two system entries of menu 99, written before any other catalogue.
#include "menu/catalogue/catalogue.h"

namespace menu::catalogue {
namespace {

constexpr Row kRows[] = {
    entry(99, 10, u8"Pflege der Menüdatei", "PX03", 'M', '-', 'J'),
    entry(99, 90, u8"Logdatei anzeigen", "PX13", 'H', '-', 'J'),
};

}  // namespace

const Catalogue kCatalogueSystemEntries{"SystemEntries", {}, kRows};

}  // namespace menu::catalogue
