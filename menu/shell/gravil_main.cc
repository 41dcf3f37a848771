// gravil: the older build of the menu shell (its own CommonArea and data-block layout, no updater
// linked in).
//
//   gravil [USER [OPTION]]     in the data folder of the installation
#include <string_view>

#include "menu/shell/shell_main.h"
#include "records/build_layouts.h"

// This executable's build, for the suite's programs that it loads by name (records::kBuildSymbol).
extern "C" constexpr char tarmik_shell_build[] = "GRAVIL";
static_assert(std::string_view(tarmik_shell_build) == records::kGravilLayouts.name);

int main(int argc, char** argv) { return menu::shell::shellMain(menu::shell::kGravilBuild, "gravil", argc, argv); }
