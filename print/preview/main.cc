// qorctl32, the print preview host: shows the print engine's jobs in preview windows.
//
//   qorctl32 [job.kzf]
//
// Nothing but one job file: an argument that begins with "-" ("--help") is no switch of this
// program, and it answers with its usage before a window opens.
#include <cstdio>

#include "platform/windows/qt/qt_peer.h"
#include "print/preview/qorctl2.h"

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fprintf(stderr, "Aufruf: qorctl32 [DRUCKAUFTRAG.kzf]\n");
    return 2;
  }
  platform::windows::qt::QtPeer peer(argc, argv);  // draws the windows with Qt
  print::preview::CPrevApp app;
  return platform::windows::RunApplication(app, argc, argv);
}
