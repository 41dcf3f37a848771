// packacc: the program PM7XB, no arguments, exit code 0.
#include "reorg/programs.h"

int main() { reorg::ReorgEntry("packacc", reorg::kPM7XBMessage, reorg::PM7XB); }
