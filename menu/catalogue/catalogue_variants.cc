// The member- and address-variant catalogues with their master sheets (submenu 500), and the
// federation reports of the address variant "B".
#include "menu/catalogue/catalogue.h"

namespace menu::catalogue {
namespace {

// Submenu 500, the same for both variants; each variant runs it right after its first entry.
constexpr Row kMasterSheetRows[] = {
    entry(500, 10, u8"Auswahl der Adressen", "PM30", 'N', '-', 'J'),
    entry(500, 20, u8"manuelle Adressauswahl", "PM19", 'N', '-', 'J'),
    entry(500, 30, u8"Anzeige der ausgewählten Adressen", "PM3D", 'N', '-', 'J'),
    entry(500, 50, u8"Drucken Stammblätter", "PMM1", 'N', '-', 'J'),
};

// Member variant: 5/500 has program "-" and so opens submenu 500, whose rows follow at once
// through the sub-catalogue row. Rows given kNoGrant are written without a grant when they are
// new. 940/35 is the one row granted with a blank flag, and it is the one row the address variant
// lacks.
constexpr Row kMemberRows[] = {
    entry(5, 500, u8"Mitgliederstammblätter aus Auswahldatei", "-", 'N', '-', 'J'),
    subCatalogue(kCatalogueMasterSheets),
    entry(930, 10, u8"Anzeige der Mitgliederhistorie", "PV40", 'H', '-', kNoGrant),
    entry(930, 12, u8"Änderungsprotokoll Mitgliederkopfdatei", "PMH1", 'H', '-', kNoGrant),
    entry(930, 14, u8"Änderungsprotokoll Mitgliederabt.Datei", "PMH2", 'H', '-', kNoGrant),
    entry(25, 10, u8"Mitgliederkonto und Storno", "PM70", 'N', '-', 'N'),
    entry(930, 510, u8"Löschen der Mitgliederhistorie", "PV42", 'H', '-', kNoGrant),
    entry(940, 10, u8"EXCEL-Datei Mitgliederkopfdaten", "PV35", 'H', '-', kNoGrant),
    entry(940, 20, u8"EXCEL-Datei Mitgliederabteilungsdaten", "PV36", 'H', '-', kNoGrant),
    entry(940, 30, u8"EXCEL-Datei Mitgliedertextdaten", "PV37", 'H', '-', kNoGrant),
    entry(940, 35, u8"EXCEL-Datei Mitgliederdaten nach Abt.", "PV49", 'N', '-', '-'),
};

// Same keys and programs as the member rows, apart from the texts and the missing 940/35. Each
// route of dispatchList lists at most one of the two variant catalogues.
constexpr Row kAddressRows[] = {
    entry(5, 500, u8"Adressstammblätter aus Auswahldatei", "-", 'N', '-', 'J'),
    subCatalogue(kCatalogueMasterSheets),
    entry(930, 10, u8"Anzeige der Adresshistorie", "PV40", 'H', '-', kNoGrant),
    entry(930, 12, u8"Änderungsprotokoll Adresskopfdatei", "PMH1", 'H', '-', kNoGrant),
    entry(930, 14, u8"Änderungsprotokoll Adressabt. Datei", "PMH2", 'H', '-', kNoGrant),
    entry(25, 10, u8"OP-Konto und Storno", "PM70", 'N', '-', 'N'),
    entry(930, 510, u8"Löschen der Adresshistorie", "PV42", 'H', '-', kNoGrant),
    entry(940, 10, u8"EXCEL-Datei Adresskopfdaten", "PV35", 'H', '-', kNoGrant),
    entry(940, 20, u8"EXCEL-Datei Adressabteilungsdaten", "PV36", 'H', '-', kNoGrant),
    entry(940, 30, u8"EXCEL-Datei Adresstextdaten", "PV37", 'H', '-', kNoGrant),
};

// Every row is granted with flag J. 205/10 and 206/10 share their text but name different
// programs. The only route that lists this catalogue is TARMIK with a member switch other than N
// and variant B.
constexpr Row kFederationReportRows[] = {
    entry(200, 10, u8"Formular Mitgliedermeldung", "PB7B", 'N', '-', 'J'),
    entry(200, 20, u8"Blankoformular Mitgliedermeldung", "PB7C", 'N', '-', 'J'),
    entry(205, 10, u8"Mitglieder", "PB7M", 'N', '1', 'J'),
    entry(206, 10, u8"Mitglieder", "PB7K", 'N', '1', 'J'),
    entry(940, 100, u8"Vereine und Mitglieder für Landesverb.", "PBB5", 'H', '-', 'J'),
    entry(202, 5, u8"TARMIK-Schnittstellendatei einlesen", "PB8J", 'N', '-', 'J'),
    entry(210, 40, u8"Preisliste für TARMIK-Schnittstelle", "PB82", 'N', 'P', 'J'),
    entry(210, 50, u8"Preisdatei für TARMIK erstellen", "PB92", 'N', '-', 'J'),
};

}  // namespace

// The row tables keep only the address of kCatalogueMasterSheets, which the header declares, so it
// makes no difference whether this definition comes before or after them. An empty gate lets the
// catalogue run whenever a row or a route reaches it.
const Catalogue kCatalogueMasterSheets{"CatalogueMasterSheets", {}, kMasterSheetRows};
const Catalogue kCatalogueMembers{"CatalogueMembers", {}, kMemberRows};
const Catalogue kCatalogueAddresses{"CatalogueAddresses", {}, kAddressRows};
const Catalogue kCatalogueFederationReports{"CatalogueFederationReports", {}, kFederationReportRows};

}  // namespace menu::catalogue
