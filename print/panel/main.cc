// qorcntrl: the control panel of the print engine. Usage: qorcntrl [job file]
// (a job file is handed to the engine and otherwise ignored). An argument that begins with "-"
// ("--help") is no switch of this program: it answers with its usage before a window opens.
#include <cstdio>

#include "platform/windows/qt/qt_peer.h"
#include "print/panel/qorcntrl.h"

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fprintf(stderr, "Aufruf: qorcntrl [DRUCKAUFTRAG]\n");
    return 2;
  }
  platform::windows::qt::QtPeer peer(argc, argv);
  print::panel::CQorCntrlApp app;
  return platform::windows::RunApplication(app, argc, argv);
}
