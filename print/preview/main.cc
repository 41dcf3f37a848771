// qorctl32, the print preview host: shows the print engine's jobs in preview windows.
//
//   qorctl32 [job.kzf]
#include "print/preview/qorctl2.h"

int main(int argc, char** argv) {
  print::preview::CPrevApp app;
  return platform::windows::RunApplication(app, argc, argv);
}
