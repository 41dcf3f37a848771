// packf52: the program PR52B, no arguments (an argument is refused with the usage), exit code 0.
#include "reorg/no_arguments.h"
#include "reorg/programs.h"

int main(int argc, char**) {
  if (argc > 1) return reorg::usage("packf52", "FR52.DAT");
  reorg::ReorgEntry("packf52", reorg::kPR52BMessage, reorg::PR52B);
}
