// qorctl32, the print preview host: shows the print engine's jobs in preview windows.
//
//   qorctl32 [job.kzf]
#include "platform/windows/qt/qt_peer.h"
#include "print/preview/qorctl2.h"

int main(int argc, char** argv) {
  platform::windows::qt::QtPeer peer(argc, argv);  // draws the windows with Qt
  print::preview::CPrevApp app;
  return platform::windows::RunApplication(app, argc, argv);
}
