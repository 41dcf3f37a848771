// tarmik: the menu shell with the catalogue updater PX07 linked in.
//
//   tarmik [USER [OPTION]]     in the data folder of the installation
#include "menu/catalogue/updater.h"
#include "menu/shell/shell.h"
#include "platform/runtime/services.h"
#include "platform/screen/dsgrun.h"

int main(int argc, char** argv) {
  platform::runtime::setCommandLine(argc, argv);
  platform::screen::registerDsgrun();
  menu::catalogue::registerPx07();
  static menu::shell::Shell shell(menu::shell::kTarmikBuild);
  shell.ShellMain();
}
