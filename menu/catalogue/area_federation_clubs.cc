// The cycling federation's entries of a PELUNO installation with the address files in variant "V":
// club lists, the federation's interface file and price list, SEPA debits and credits, rider
// passes, open orders, single members and score cards by district, insurance lists and the
// exports for the districts. Installation 02003 lacks the export of licence holders; 20109 gets
// three entries more.
#include "menu/catalogue/catalogue.h"

namespace menu::catalogue {
namespace {

constexpr Row kRows[] = {
    entry(150, 114, u8"Serienmail aus Auswahldatei versenden", "PM3S", 'N', '-', 'N'),
    entry(170, 20, u8"Vereinsliste Internet", "PB50", 'N', '-', 'J'),
    entry(170, 30, u8"EXCEL-Datei aller Vereine mit Sparten", "PB14", 'N', '-', 'J'),
    entry(172, 114, u8"Serienmail aus Auswahldatei versenden", "PM3S", 'N', '-', 'N'),
    entry(202, 5, u8"PELUNO-Schnittstellendatei einlesen", "PB8I", 'N', '-', 'J'),
    entry(210, 40, u8"Preisliste für PELUNO-Schnittstelle", "PB82", 'N', 'P', 'J'),
    entry(210, 50, u8"Preisdatei für PELUNO Verein erstellen", "PB92", 'N', '-', 'J'),
    entry(215, 12, u8"Bearbeiten SEPA-Daten", "PM4U", 'N', '-', 'J'),
    entry(215, 15, u8"SEPA-Lastschriften", "PM55", 'N', 'L', 'J'),
    entry(215, 16, u8"SEPA-Gutschriften", "PM55", 'N', 'G', 'J'),
    entry(320, 114, u8"Serienmail aus Auswahldatei versenden", "PM3S", 'N', '-', 'N'),
    entry(940, 100, u8"Exportieren für PELUNO für Bezirke", "PBB3", 'H', '-', 'J'),
    entry(202, 75, u8"Drucken Radsportpässe", "PB89", 'N', '-', 'J'),
    entry(203, 10, u8"Liste offene Bestellungen nach Eingang", "PB8O", 'N', '-', 'J'),
    entry(203, 20, u8"Liste offene Bestellungen nach Verein", "PB8O", 'N', 'V', 'J'),
    entry(207, 30, u8"Einzelmitglieder nach Bezirk", "PB77", 'N', 'M', 'J'),
    entry(207, 35, u8"EM-Wertungskarten nach Bezirk", "PB77", 'N', 'W', 'J'),
    entry(207, 97, u8"LSB-Meldung Einzelmitglieder", "PB78", 'N', '-', 'J'),
    entry(205, 15, u8"Versicherungen", "PB72", 'N', '7', 'J'),
    entry(207, 15, u8"Versicherungen", "PB74", 'N', '7', 'J'),
    entry(940, 110, u8"Export WK-Inhaber nach EXPORT\\FL58.DAT", "PB93", 'N', '-', 'J')
        .onlyWhen(numberIsNot("02003")),
    entry(3, 400, u8"Mitgliederstatistik", "PB79", 'N', '-', 'J').onlyWhen(numberIs("20109")),
    entry(940, 200, u8"Vereinsdaten als EXCEL ausgeben", "PVVE", 'N', '-', 'J')
        .onlyWhen(numberIs("20109")),
    entry(940, 210, u8"Mitgliederdaten als EXCEL ausgeben", "PVMI", 'N', '-', 'J')
        .onlyWhen(numberIs("20109")),
};

}  // namespace

const Catalogue kCatalogueFederationClubs{"CatalogueFederationClubs", {}, kRows};

}  // namespace menu::catalogue
