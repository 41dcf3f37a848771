// packf70: the program PM79B, no arguments (an argument is refused with the usage), exit code 0.
#include "reorg/no_arguments.h"
#include "reorg/programs.h"

int main(int argc, char**) {
  if (argc > 1) return reorg::usage("packf70", "FM70.DAT");
  reorg::ReorgEntry("packf70", reorg::kPM79BMessage, reorg::PM79B);
}
