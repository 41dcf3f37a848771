// gravil: the older build of the menu shell (its own CommonArea and data-block layout, no updater
// linked in).
//
//   gravil [USER [OPTION]]     in the data folder of the installation
#include <cstdio>
#include <cstring>
#include <string_view>

#include "menu/shell/shell.h"
#include "platform/runtime/services.h"
#include "platform/screen/dsgrun.h"
#include "records/build_layouts.h"

// This executable's build, for the suite's programs that it loads by name (records::kBuildSymbol).
extern "C" constexpr char tarmik_shell_build[] = "GRAVIL";
static_assert(std::string_view(tarmik_shell_build) == records::kGravilLayouts.name);

int main(int argc, char** argv) {
  // The command line is the user id and an option word, as the start program reads them; "--help"
  // alone is taken as the request for the usage, a user id that no installation gives.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(stderr, "Aufruf: gravil [BENUTZER [OPTION]]\n  im Datenverzeichnis der Installation\n");
    return 2;
  }
  platform::runtime::setCommandLine(argc, argv);
  platform::screen::registerDsgrun(*menu::shell::kGravilBuild.layouts->dialogData);
  static menu::shell::Shell shell(menu::shell::kGravilBuild);
  shell.ShellMain();
}
