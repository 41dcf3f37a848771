// packf70: the program PM79B, no arguments, exit code 0.
#include "reorg/programs.h"

int main() { reorg::ReorgEntry("packf70", reorg::kPM79BMessage, reorg::PM79B); }
