// packmbr: the program PM10B, no arguments (an argument is refused with the usage), exit code 0.
#include "reorg/no_arguments.h"
#include "reorg/programs.h"

int main(int argc, char**) {
  if (argc > 1) return reorg::usage("packmbr", "FM00.DAT bis FM04.DAT, FHM01.DAT und FHM02.DAT");
  reorg::ReorgEntry("packmbr", reorg::kPM10BMessage, reorg::PM10B);
}
