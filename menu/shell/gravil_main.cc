// gravil: the older build of the menu shell (its own CommonArea and data-block layout, no updater
// linked in).
//
//   gravil [USER [OPTION]]     in the data folder of the installation
#include <cstdlib>

#include "menu/shell/shell.h"
#include "platform/runtime/services.h"
#include "platform/screen/dsgrun.h"

int main(int argc, char** argv) {
  // The suite's programs of this installation use the older CommonArea layout.
  ::setenv("TARMIK_COMMON_AREA", "GRAVIL", 1);
  platform::runtime::setCommandLine(argc, argv);
  platform::screen::registerDsgrun();
  static menu::shell::Shell shell(menu::shell::kGravilBuild);
  shell.ShellMain();
}
