// tarmik: the menu shell with the catalogue updater PX07 linked in.
//
//   tarmik [USER [OPTION]]     in the data folder of the installation
#include <cstdio>
#include <cstring>
#include <string_view>

#include "menu/catalogue/updater.h"
#include "menu/shell/shell.h"
#include "platform/runtime/services.h"
#include "platform/screen/dsgrun.h"
#include "records/build_layouts.h"

// This executable's build, for the suite's programs that it loads by name (records::kBuildSymbol).
extern "C" constexpr char tarmik_shell_build[] = "TARMIK";
static_assert(std::string_view(tarmik_shell_build) == records::kTarmikLayouts.name);

int main(int argc, char** argv) {
  // The command line is the user id and an option word, as the start program reads them; "--help"
  // alone is taken as the request for the usage, a user id that no installation gives.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(stderr, "Aufruf: tarmik [BENUTZER [OPTION]]\n  im Datenverzeichnis der Installation\n");
    return 2;
  }
  platform::runtime::setCommandLine(argc, argv);
  platform::screen::registerDsgrun(*menu::shell::kTarmikBuild.layouts->dialogData);
  menu::catalogue::registerPx07();
  static menu::shell::Shell shell(menu::shell::kTarmikBuild);
  shell.ShellMain();
}
