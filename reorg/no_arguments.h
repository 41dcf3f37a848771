// The reorganisation programs take no arguments: one given is a mistake (a folder meant to be
// rebuilt, "--help"), and the program answers with its usage and exit code 2 before it touches a
// file, instead of rebuilding the files of the current folder.
//
//   int main(int argc, char** argv) {
//     if (argc > 1) return reorg::usage("packf70", "FM70.DAT");
//     ...
//   }
#pragma once

#include <cstdio>

namespace reorg {

inline int usage(const char* program, const char* files) {
  std::fprintf(stderr,
               "Aufruf: %s\n"
               "  ohne Argumente: reorganisiert %s im aktuellen Verzeichnis; die Arbeitsdateien\n"
               "  kommen in das Verzeichnis, das die Umgebungsvariable TEMP$ nennt\n",
               program, files);
  return 2;
}

}  // namespace reorg
