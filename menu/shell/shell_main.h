// The body of both shells' main (tarmik, gravil): the usage on "--help", the command line for the
// start program, the screen run time for the build's data block, then the shell itself.
//
//   int main(int argc, char** argv) { return menu::shell::shellMain(kTarmikBuild, "tarmik", argc, argv, registerPx07); }
#pragma once

#include "menu/shell/shell.h"

namespace menu::shell {

// Runs the shell of `build`, named `program` in its usage line; `linkPrograms`, when given,
// registers the programs linked into the executable before the shell starts.
int shellMain(const ShellBuild& build, const char* program, int argc, char** argv, void (*linkPrograms)() = nullptr);

}  // namespace menu::shell
