// Hall management, menu 18 of the top menu, for three installations only: evaluations, planning,
// billing, billing templates, halls, places, standing plans and blocked times. Before its entries
// it announces the section to UT00S. On the way it removes entry 510/30, which is read into the
// record area first: every entry written after it carries that record's version stamp. Its rights
// records stay.
#include "menu/catalogue/catalogue.h"

namespace menu::catalogue {
namespace {

// Any one of these three numbers is enough to let the catalogue run, whatever the installation
// type: 30005, 00003 and 99998 each get menu 18. Any other number, such as 99999, gets none of it,
// and a stored entry under one of its keys is left exactly as it was.
constexpr Condition kGate[] = {numberIs("30005"), numberIs("00003"), numberIs("99998")};

// The entry columns are menu, entry, text, program, class, type and right. A program of "-" is
// stored as four blanks. A right of "-" grants with a blank flag, while 'J' or 'N' are granted as
// written. The title row must come first so that UT00S hears of menu 18 before any entry. The
// removal sits between 510/126 and 510/300: with a stored 510/30, the 16 hall entries after it
// take its stamp, plus the 8 order entries when that catalogue runs next, 24 in all.
constexpr Row kRows[] = {
    sectionTitle(18, u8"Hallenverwaltung"),
    entry(0, 18, u8"Hallenverwaltung", "-", 'N', '-', 'N'),
    entry(18, 502, u8"Auswertungen", "-", 'N', '-', 'N'),
    entry(502, 10, u8"Hallenbelegungsplan", "PH15", 'N', '-', '-'),
    entry(502, 20, u8"Belegungsübersicht aus Plandatei", "PH17", 'N', '-', '-'),
    entry(502, 22, u8"Belegungsübersicht aus Dauerplandatei", "PH13", 'N', '-', '-'),
    entry(502, 30, u8"Hallenbelegungsstatistik", "PH60", 'N', '-', '-'),
    entry(502, 31, u8"Hallenbelegungsstatistik Sonderzeiten", "PH62", 'N', '-', '-')
        .onlyWhen(numberIs("30005")),
    entry(502, 32, u8"Meldung Bezirksregierung", "PH61", 'N', '-', '-').onlyWhen(numberIs("30005")),
    entry(502, 35, u8"Nutzungsübersicht", "PH63", 'N', '-', '-').onlyWhen(numberIs("30005")),
    entry(502, 50, u8"Adressauswahl über Plandatei", "PH70", 'N', '-', '-'),
    entry(18, 505, u8"Bearbeiten der Plandaten", "-", 'N', '-', 'N'),
    entry(18, 510, u8"Bearbeiten der Abrechnungsdaten", "-", 'N', '-', 'N'),
    entry(18, 515, u8"Bearbeiten der Abrechnungsvorlagen", "-", 'N', '-', 'N'),
    entry(18, 518, u8"Bearbeiten der Hallendatei", "-", 'N', '-', 'N'),
    entry(18, 520, u8"Bearbeiten der Platzdatei", "-", 'N', '-', 'N'),
    entry(18, 525, u8"Bearbeiten der Dauerplandatei", "-", 'N', '-', 'N'),
    entry(18, 530, u8"Bearbeiten der Sperrdatei", "-", 'N', '-', 'N'),
    entry(505, 5, u8"Ist-Datenerfassung Plandatei", "PH21", 'N', '-', '-'),
    entry(505, 10, u8"Pflege der Plandatei", "PH12", 'N', '-', '-'),
    entry(505, 15, u8"Hallenbelegungsplan", "PH15", 'N', '-', '-'),
    entry(505, 17, u8"Hallenbelegungsübersicht", "PH17", 'N', '-', '-'),
    entry(505, 20, u8"Erstellen Plansätze aus Dauerplandatei", "PH14", 'N', '-', '-'),
    entry(505, 50, u8"Adressauswahl über Plandatei", "PH70", 'N', '-', '-'),
    entry(505, 800, u8"Löschen Plansätze aus Vorjahren", "PH41", 'H', '-', '-'),
    entry(505, 900, u8"Reorg der Plandatei", "PH18", 'N', '-', '-'),
    entry(510, 5, u8"Erstellen Abrechnungssätze aus Plandatei", "PH26", 'N', '-', '-'),
    entry(510, 10, u8"Pflege der Abrechnungsdatei", "PH20", 'N', '-', '-'),
    entry(510, 20, u8"Erstellen Rechnungssätze", "PH22", 'N', '-', '-'),
    entry(510, 22, u8"Erstellen Jahresrechnungssätze", "PH22", 'N', 'J', '-'),
    entry(510, 100, u8"Pflege der Rechnungsdatei", "PM44", 'N', '-', 'N'),
    entry(510, 126, u8"Verarbeiten der Rechnungsdatei", "-", 'N', '-', 'N'),
    removeEntry(510, 30),
    entry(510, 300, u8"Anzeige erledigte Abrechnungssätze", "PH24", 'N', '-', '-'),
    entry(510, 800, u8"Löschen Abrechnungssätze aus Vorjahren", "PH40", 'H', '-', '-'),
    entry(510, 900, u8"Reorg der Abrechnungsdatei", "PH49", 'N', '-', '-'),
    entry(515, 10, u8"Pflege der Abrechnungsvorlagendatei", "PH01", 'N', '-', '-'),
    entry(515, 90, u8"Reorg der Abrechnungsvorlagendatei", "PH98", 'N', '-', '-'),
    entry(518, 10, u8"Pflege der Hallendatei", "PH05", 'N', '-', '-'),
    entry(518, 900, u8"Reorg der Hallendatei", "PH97", 'N', '-', '-'),
    entry(520, 10, u8"Pflege der Platzdatei", "PH10", 'N', '-', '-'),
    entry(520, 90, u8"Reorg der Platzdatei", "PH99", 'N', '-', '-'),
    entry(525, 10, u8"Pflege der Dauerplandatei", "PH16", 'N', '-', '-'),
    entry(525, 20, u8"Belegungsübersicht aus Dauerplandatei", "PH13", 'N', '-', '-'),
    entry(525, 900, u8"Reorg der Dauerplandatei", "PH19", 'N', '-', '-'),
    entry(530, 10, u8"Pflege der Sperrdatei", "PH04", 'N', '-', '-'),
    entry(530, 800, u8"Löschen Sperrsätze aus Vorjahren", "PH44", 'H', '-', '-'),
    entry(530, 900, u8"Reorg der Sperrdatei", "PH96", 'N', '-', '-'),
    entry(18, 900, u8"Einstellungen", "PH00", 'N', '-', '-'),
};

}  // namespace

// Inside the gate, rows 502/31, 502/32 and 502/35 also need number 30005. Installation 00003 or
// 99998 therefore gets 44 of the 47 entries, and a stored 502/31 there keeps its own text. For
// 510/100 the 'N' right on PM44 only counts if no earlier catalogue in the run granted PM44 first.
const Catalogue kCatalogueHalls{"CatalogueHalls", kGate, kRows};

}  // namespace menu::catalogue
