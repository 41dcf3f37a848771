// qorcntrl: the control panel of the print engine. Usage: qorcntrl [job file]
// (a job file is handed to the engine and otherwise ignored).
#include "print/panel/QorCntrl.h"

#ifdef QORCNTRL_WITH_QT
#include "platform/windows/qt/qt_peer.h"
#endif

int main(int argc, char** argv) {
#ifdef QORCNTRL_WITH_QT
  platform::windows::qt::QtPeer peer(argc, argv);
#endif
  print::panel::CQorCntrlApp app;
  return platform::windows::RunApplication(app, argc, argv);
}
