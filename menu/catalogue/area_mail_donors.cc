// The mass-mail entry of menu 925 and the two donor exports of menu 940.
#include "menu/catalogue/catalogue.h"

namespace menu::catalogue {
namespace {

constexpr Row kRows[] = {
    entry(925, 114, u8"Serienmail aus Auswahldatei versenden", "PM3S", 'N', '-', 'N'),
    entry(940, 50, u8"EXCEL-Datei Spenderdaten", "PV50", 'H', '-', 'N'),
    entry(940, 60, u8"EXCEL-Datei Spendendaten", "PV51", 'H', '-', 'N'),
};

}  // namespace

const Catalogue kCatalogueMailDonors{"CatalogueMailDonors", {}, kRows};

}  // namespace menu::catalogue
