// The import of data from the regional federation, for PELUNO installations in variant "B".
#include "menu/catalogue/catalogue.h"

namespace menu::catalogue {
namespace {

constexpr Row kRows[] = {
    entry(935, 10, u8"Daten vom Landesverband importieren", "PBB4", 'H', '-', '-'),
};

}  // namespace

const Catalogue kCatalogueFederationImport{"CatalogueFederationImport", {}, kRows};

}  // namespace menu::catalogue
