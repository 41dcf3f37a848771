// The four census lists of menu 105, for TARMIK installations with member files that do not take
// the federation orders (which bring the same four entries).
#include "menu/catalogue/catalogue.h"

namespace menu::catalogue {
namespace {

constexpr Row kRows[] = {
    entry(105, 39, u8"Bestandserhebung als CSV-Datei", "PM6L", 'N', '-', '-'),
    entry(105, 38, u8"Bestandserhebung nach Jahrgang", "PM6J", 'N', '-', '-'),
    entry(105, 40, u8"Bestandserhebung nach Abteilung", "PM6B", 'N', '-', '-'),
    entry(105, 45, u8"Bestandserhebung nach Sparte (Excel)", "PM6K", 'N', '-', '-'),
};

}  // namespace

const Catalogue kCatalogueCensus{"CatalogueCensus", {}, kRows};

}  // namespace menu::catalogue
