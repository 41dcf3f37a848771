// The sports menu 60 with its events menu 450: event file, registration with and without score
// card, arrivals, the evaluations menu 451 and the reorganisations. Every entry grants a blank
// right flag. The top-menu entry 0/60 is only ever written new: an installation that already has
// one keeps its own text.
#include "menu/catalogue/catalogue.h"

namespace menu::catalogue {
namespace {

constexpr Row kRows[] = {
    entry(0, 60, u8"Sportbetrieb", "-", 'N', '-', '-').withoutRewrite(),
    entry(60, 450, u8"RTF-Veranstaltungen", "-", 'N', '-', '-'),
    entry(450, 10, u8"Pflege der Veranstaltungsdatei", "PL51", 'N', '-', '-'),
    entry(450, 20, u8"Anmeldung mit Wertungskarte", "PL52", 'N', '-', '-'),
    entry(450, 30, u8"Anmeldung ohne Wertungskarte", "PL53", 'N', '-', '-'),
    entry(450, 40, u8"Ankunftsbearbeitung", "PL54", 'N', '-', '-'),
    entry(450, 451, u8"Auswertungen", "-", 'N', '-', '-'),
    entry(451, 10, u8"Teilnehmerliste gesamt", "PL56", 'N', 'G', '-'),
    entry(451, 11, u8"Teilnehmerliste angekommen", "PL56", 'N', 'A', '-'),
    entry(451, 12, u8"Teilnehmerliste nicht angekommen", "PL56", 'N', 'N', '-'),
    entry(451, 20, u8"Vereinswertung nach Anzahl Teilnehmer", "PL57", 'N', 'T', '-'),
    entry(451, 21, u8"Vereinswertung nach Anzahl km", "PL57", 'N', 'K', '-'),
    entry(451, 22, u8"Vereinswertung nach Anzahl Punkte", "PL57", 'N', 'P', '-'),
    entry(450, 900, u8"Reorg der Veranstaltungsdatei", "PL59", 'N', '-', '-'),
    entry(450, 920, u8"Reorg der Vereinsdatei", "PL62", 'N', '-', '-'),
};

}  // namespace

const Catalogue kCatalogueSports{"CatalogueSports", {}, kRows};

}  // namespace menu::catalogue
