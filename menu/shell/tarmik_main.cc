// tarmik: the menu shell with the catalogue updater PX07 linked in.
//
//   tarmik [USER [OPTION]]     in the data folder of the installation
#include <string_view>

#include "menu/catalogue/updater.h"
#include "menu/shell/shell_main.h"
#include "records/build_layouts.h"

// This executable's build, for the suite's programs that it loads by name (records::kBuildSymbol).
extern "C" constexpr char tarmik_shell_build[] = "TARMIK";
static_assert(std::string_view(tarmik_shell_build) == records::kTarmikLayouts.name);

int main(int argc, char** argv) {
  return menu::shell::shellMain(menu::shell::kTarmikBuild, "tarmik", argc, argv, menu::catalogue::registerPx07);
}
