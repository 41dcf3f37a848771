// packacc: the program PM7XB, no arguments (an argument is refused with the usage), exit code 0.
#include "reorg/no_arguments.h"
#include "reorg/programs.h"

int main(int argc, char**) {
  if (argc > 1) return reorg::usage("packacc", "FM76.DAT, FM77.DAT, FM78.DAT und FMA1.DAT");
  reorg::ReorgEntry("packacc", reorg::kPM7XBMessage, reorg::PM7XB);
}
