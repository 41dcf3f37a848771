// Order management, menu 15 of the top menu, for BRASEL installations and installation 99999.
#include "menu/catalogue/catalogue.h"

namespace menu::catalogue {
namespace {

// Either condition is enough: type BRASEL with any number, or number 99999 with any type. A QUINTO
// installation with 99998 matches neither, so its stored 0/15 stays.
constexpr Condition kGate[] = {typeIs("BRASEL"), numberIs("99999")};

// Every right here is 'N', so PA22 and PA25 are granted with flag 'N'. Entries 15/355 and 15/360
// open submenus and have a blank program.
constexpr Row kRows[] = {
    entry(0, 15, u8"Auftragsverwaltung", "-", 'N', '-', 'N'),
    entry(15, 5, u8"Pflege der Adressdatei", "PM01", 'N', '-', 'N'),
    entry(15, 10, u8"Auftragsbearbeitung", "PA22", 'N', '-', 'N'),
    entry(15, 355, u8"Bearbeiten der Kostenarten", "-", 'N', '-', 'N'),
    entry(15, 360, u8"Auswertungen", "-", 'N', '-', 'N'),
    entry(15, 900, u8"Löschen erledigte Aufträge", "PA80", 'N', '-', 'N'),
    entry(15, 990, u8"Reorg der Auftragsdatei", "PA90", 'N', '-', 'N'),
    entry(360, 10, u8"Auftragsbestand als EXCEL-Datei ausgeben", "PA25", 'N', '-', 'N'),
};

}  // namespace

const Catalogue kCatalogueOrders{"CatalogueOrders", kGate, kRows};

}  // namespace menu::catalogue
