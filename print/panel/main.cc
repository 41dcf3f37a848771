// qorcntrl: the control panel of the print engine. Usage: qorcntrl [job file]
// (a job file is handed to the engine and otherwise ignored).
#include "platform/windows/qt/qt_peer.h"
#include "print/panel/qorcntrl.h"

int main(int argc, char** argv) {
  platform::windows::qt::QtPeer peer(argc, argv);
  print::panel::CQorCntrlApp app;
  return platform::windows::RunApplication(app, argc, argv);
}
