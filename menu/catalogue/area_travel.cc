// The travel business of a QUINTO installation: bicycle hire, workshop and transport lists, arrival
// and return-flight lists, accommodation types and hire prices with their reorganisations, shop
// and birthday lists, address labels, mass mail, payment reminders and travel-group overviews. The
// first nine entries belong to installation 00168 alone.
#include "menu/catalogue/catalogue.h"

namespace menu::catalogue {
namespace {

constexpr Row kRows[] = {
    entry(25, 40, u8"Sammelkontoauszüge nach Reisezeitraum", "PM6S", 'N', '-', 'N')
        .onlyWhen(numberIs("00168")),
    entry(55, 40, u8"Radverleih.xlsx ausgeben", "PD46", 'N', '-', '-').onlyWhen(numberIs("00168")),
    entry(55, 60, u8"Werkstattliste", "PD47", 'N', '-', '-').onlyWhen(numberIs("00168")),
    entry(714, 5, u8"Radverleih.xlsx ausgeben", "PD46", 'N', '-', '-').onlyWhen(numberIs("00168")),
    entry(55, 50, u8"Buchungen.xlsx ausgeben", "PD51", 'N', '-', '-').onlyWhen(numberIs("00168")),
    entry(714, 2, u8"Werkstattliste", "PD47", 'N', '-', '-').onlyWhen(numberIs("00168")),
    entry(711, 10, u8"Ankunftsliste", "PD49", 'N', '-', '-').onlyWhen(numberIs("00168")),
    entry(711, 40, u8"Rückflugliste neu", "PD48", 'N', '-', '-').onlyWhen(numberIs("00168")),
    entry(716, 3, u8"Transportübersicht", "PD50", 'N', '-', '-').onlyWhen(numberIs("00168")),
    entry(710, 90, u8"Pflege der Unterbringungsartendatei", "PD59", 'N', '-', '-'),
    entry(710, 65, u8"Pflege der Preisdatei Radverleih", "PD00", 'N', '-', '-'),
    entry(714, 40, u8"Verleihliste nach Rahmengröße", "PD31", 'N', 'R', '-'),
    entry(715, 720, u8"Shopliste", "PD44", 'N', '-', '-'),
    entry(715, 760, u8"Geburtstagsliste Reiseteilnehmer", "PD64", 'N', '-', '-'),
    entry(716, 6, u8"Transferliste Werkstatt", "PD45", 'N', '-', '-'),
    entry(728, 100, u8"Adressaufkleber mit Hinflugdatum", "PD43", 'N', '-', '-'),
    entry(728, 112, u8"Massenmail aus Auswahldatei", "PM3M", 'N', '-', '-'),
    entry(715, 727, u8"Mahnung für Restzahlung", "PD41", 'N', '-', 'J'),
    entry(715, 730, u8"Reisegruppenübersicht", "PD42", 'N', '-', 'J'),
    entry(739, 7, u8"Reorg der Adressdateien", "PM10", 'N', '-', 'J'),
    entry(739, 65, u8"Reorg der Preisdatei Radverleih", "PD89", 'N', '-', 'J'),
    entry(739, 85, u8"Reorg der Unterbringungsartendatei", "PD69", 'N', '-', 'J'),
};

}  // namespace

const Catalogue kCatalogueTravel{"CatalogueTravel", {}, kRows};

}  // namespace menu::catalogue
