// Events, menu 12 of the top menu, with the elections by ballot of menu 600. It announces the
// section to UT00S first. MOLSER installations record participants with their own program.
#include "menu/catalogue/catalogue.h"

namespace menu::catalogue {
namespace {

constexpr Row kRows[] = {
    sectionTitle(12, u8"Veranstaltungen"),
    entry(0, 12, u8"Veranstaltungen", "-", 'N', '-', 'N'),
    entry(12, 10, u8"Pflege der Veranstaltungsdatei", "PV60", 'N', '-', 'N'),
    entry(12, 20, u8"Erfassung der Veranstaltungsteilnehmer", "PV61", 'N', '-', 'N')
        .programWhen(typeIs("MOLSER"), "PV6V"),
    entry(12, 30, u8"Teilnehmerliste", "PV62", 'N', '-', 'N'),
    entry(12, 40, u8"Teilnehmerstatistik", "PV6S", 'N', '-', 'N'),
    entry(12, 600, u8"Geheime Wahlen bearbeiten", "-", 'N', '-', 'N'),
    entry(12, 900, u8"Reorg der Veranstaltungsdateien", "PV69", 'N', '-', 'N'),
    entry(600, 10, u8"Pflege der Wahlgangsdateidatei", "PV65", 'N', '-', 'N'),
    entry(600, 12, u8"Kandidatenliste Wahlgang", "PV6B", 'N', '-', 'N'),
    entry(600, 15, u8"Teilnehmerliste Wahlgang", "PV6W", 'N', '-', 'N'),
    entry(600, 20, u8"Drucken der Stimmzettel", "PV66", 'N', '-', 'N'),
    entry(600, 30, u8"Drucken Wahlergebnisblatt", "PV67", 'N', '-', 'N'),
    entry(600, 40, u8"Eingabe der Stimmzahlen", "PV63", 'N', '-', 'N'),
    entry(600, 50, u8"Drucken Ergebnisliste", "PV64", 'N', '-', 'N'),
};

}  // namespace

const Catalogue kCatalogueEvents{"CatalogueEvents", {}, kRows};

}  // namespace menu::catalogue
