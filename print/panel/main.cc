// qorcntrl: the control panel of the print engine. Usage: qorcntrl [job file]
// (a job file is handed to the engine and otherwise ignored).
#include "print/panel/QorCntrl.h"

int main(int argc, char** argv) {
  print::panel::CQorCntrlApp app;
  return platform::windows::RunApplication(app, argc, argv);
}
