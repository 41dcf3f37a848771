// The honours menu of the address-file installations (variants "V" and "B"): history, list,
// spreadsheet export, key table and reorganisation of the honours file, the birthday and jubilee
// lists of menu 310, and the search for duplicates (not for installation 02003).
#include "menu/catalogue/catalogue.h"

namespace menu::catalogue {
namespace {

constexpr Row kRows[] = {
    entry(3, 307, u8"Ehrungen", "-", 'N', '-', 'N'),
    entry(300, 500, u8"Dubletten ermitteln", "PRDU", 'N', '-', 'N').onlyWhen(numberIsNot("02003")),
    entry(307, 10, u8"Anzeige der Ehrungshistorie", "PE02", 'N', 'T', 'N'),
    entry(307, 30, u8"Ehrungsliste", "PE22", 'N', '-', 'N'),
    entry(307, 40, u8"Ehrungen als EXCEL-Datei ausgeben", "PE23", 'N', '-', 'N'),
    entry(307, 835, u8"Bearbeiten der Ehrungsschlüssel-Tabelle", "-", 'N', '-', 'N'),
    entry(307, 900, u8"Reorg der Ehrungsdatei", "PE91", 'N', '-', '-'),
    entry(310, 40, u8"Geburtstagsliste", "PR33", 'N', '-', 'J'),
    entry(310, 50, u8"Jubiläumsliste", "PR34", 'N', '-', 'J'),
    entry(307, 20, u8"Anzeige der Ehrungshistorie Teilnehmer", "PE02", 'N', 'T', 'N'),
};

}  // namespace

const Catalogue kCatalogueHonours{"CatalogueHonours", {}, kRows};

}  // namespace menu::catalogue
