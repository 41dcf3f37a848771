// gravil: the older build of the menu shell (its own CommonArea and data-block layout, no updater
// linked in).
//
//   gravil [USER [OPTION]]     in the data folder of the installation
#include "menu/shell/shell.h"
#include "platform/runtime/services.h"
#include "platform/screen/dsgrun.h"

int main(int argc, char** argv) {
  platform::runtime::setCommandLine(argc, argv);
  platform::screen::registerDsgrun();
  static menu::shell::Shell shell(menu::shell::kGravilBuild);
  shell.ShellMain();
}
