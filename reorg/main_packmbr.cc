// packmbr: the program PM10B, no arguments, exit code 0.
#include "reorg/programs.h"

int main() { reorg::ReorgEntry("packmbr", reorg::kPM10BMessage, reorg::PM10B); }
