// Orders to the cycling federation and their billing: order computation and reporting lists,
// insurance, the census lists of menu 105, the order file with its billing menu 411, the
// federation's feedback file, licence numbers and classes, and in Bavaria an address file for the
// federation.
#include "menu/catalogue/catalogue.h"

namespace menu::catalogue {
namespace {

constexpr Row kRows[] = {
    entry(20, 118, u8"BDR-Bestellungen berechnen (Mitglieder)", "PL36", 'N', '-', '-'),
    entry(60, 415, u8"BDR-Meldelisten", "-", 'N', '-', '-'),
    entry(100, 40, u8"Pflege der Versicherungen", "PL28", 'N', '-', '-'),
    entry(105, 39, u8"Bestandserhebung als CSV-Datei", "PM6L", 'N', '-', '-'),
    entry(105, 38, u8"Bestandserhebung nach Jahrgang", "PM6J", 'N', '-', '-'),
    entry(105, 40, u8"Bestandserhebung nach Abteilung", "PM6B", 'N', '-', '-'),
    entry(105, 45, u8"Bestandserhebung nach Sparte (Excel)", "PM6K", 'N', '-', '-'),
    entry(410, 30, u8"Pflege der Bestelldatei", "PL30", 'N', '-', '-'),
    entry(410, 411, u8"Abrechnung", "-", 'N', '-', '-'),
    entry(410, 700, u8"Löschen Abrechnungssätze aus Vorjahren", "PL40", 'N', '-', '-'),
    entry(410, 710, u8"Reorg der Abrechnungsdateien", "PL49", 'N', '-', '-'),
    entry(410, 800, u8"Verbandsrückmeldung verarbeiten (.CSV)", "PL37", 'N', '-', '-'),
    entry(411, 2, u8"Löschen der Rechnungsdatei", "PM49", 'N', '-', 'J'),
    entry(411, 10, u8"Bestellabrechnung", "PL34", 'N', '-', '-'),
    entry(411, 45, u8"Verarbeitung der Rechnungsdatei", "PM45", 'N', '-', '-'),
    entry(411, 46, u8"Rechnungsausgangsliste", "PM46", 'N', '-', '-'),
    entry(411, 55, u8"Datenträgeraustausch", "PM55", 'N', '-', '-'),
    entry(415, 10, u8"BDR-Meldelisten", "PR23", 'N', '-', '-'),
    entry(415, 20, u8"Pflege der Lizenznummern", "PM02", 'N', '-', '-'),
    entry(415, 30, u8"Pflege der Klassen", "PM06", 'N', '-', '-'),
    entry(60, 10, u8"Adressdatei für Verband ausgeben", "PL50", 'N', '-', '-')
        .onlyWhen(regionIs("BAY")),
};

}  // namespace

const Catalogue kCatalogueFederationOrders{"CatalogueFederationOrders", {}, kRows};

}  // namespace menu::catalogue
