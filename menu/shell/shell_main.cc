#include "menu/shell/shell_main.h"

#include <cstdio>
#include <cstring>

#include "platform/runtime/services.h"
#include "platform/screen/dsgrun.h"

namespace menu::shell {

int shellMain(const ShellBuild& build, const char* program, int argc, char** argv, void (*linkPrograms)()) {
  // The command line is the user id and an option word, as the start program reads them; "--help"
  // alone is taken as the request for the usage, a user id that no installation gives.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(stderr, "Aufruf: %s [BENUTZER [OPTION]]\n  im Datenverzeichnis der Installation\n", program);
    return 2;
  }
  platform::runtime::setCommandLine(argc, argv);
  platform::screen::registerDsgrun(*build.layouts->dialogData);
  if (linkPrograms) linkPrograms();
  static Shell shell(build);  // lives until the process ends: the shell stops it with its return code
  shell.ShellMain();
  return 0;
}

}  // namespace menu::shell
