// packf52: the program PR52B, no arguments, exit code 0.
#include "reorg/programs.h"

int main() { reorg::ReorgEntry("packf52", reorg::kPR52BMessage, reorg::PR52B); }
