// The inventory register of menu 773 and the stocktaking menu 790.
#include "menu/catalogue/catalogue.h"

namespace menu::catalogue {
namespace {

// Entry 773/790 links to submenu 790 with a blank program. Entry 790/10 is class 'H', and 790/40
// stores 'L' in the record's entry type byte.
constexpr Row kRows[] = {
    entry(773, 60, u8"Inventarverzeichnis", "PMA2", 'N', '-', 'N'),
    entry(773, 790, u8"Inventur", "-", 'N', '-', 'N'),
    entry(790, 10, u8"Inventuren verwalten", "PMAI", 'H', '-', 'N'),
    entry(790, 20, u8"Inventuraufnahmeformular", "PMA8", 'N', '-', 'N'),
    entry(790, 30, u8"Inventurdatenerfassung", "PMA4", 'N', '-', 'N'),
    entry(790, 40, u8"Inventurliste", "PMA6", 'N', 'L', 'N'),
    entry(790, 50, u8"Inventurdifferenzliste", "PMA7", 'N', '-', 'N'),
    entry(790, 90, u8"Reorg der Inventurdateien", "PMAR", 'N', '-', 'N'),
};

}  // namespace

// The empty gate puts no condition of its own on these 8 entries.
const Catalogue kCatalogueInventory{"CatalogueInventory", {}, kRows};

}  // namespace menu::catalogue
