// mkdemo: creates the demo installation of the menu shell in a folder.
//
//   mkdemo DIR [TYPE]    TYPE: TARMIK (default, for tarmik) or GRAVIL (for gravil); the folder is
//                        created when missing; existing files are replaced
//
// Users (client 1 unless said): ADMIN (level M), HANNA (H), NORA and NIKO (N), OTTO (N, client 2).
// The menu file holds what a delivered installation holds: the base menus and the catalogue
// updater's entries for the installation, with the rights it grants the normal users.
#include <cstdio>
#include <string>

#include "tools/demo/demo_data.h"

int main(int argc, char** argv) {
  std::string type = argc == 3 ? argv[2] : "TARMIK";
  // A first argument that looks like an option is a mistake, not a folder to fill.
  if (argc < 2 || argc > 3 || argv[1][0] == '-' || argv[1][0] == '\0' ||
      (type != "TARMIK" && type != "GRAVIL")) {
    std::fprintf(stderr, "Aufruf: mkdemo VERZEICHNIS [TARMIK|GRAVIL]\n");
    return 2;
  }
  std::string error;
  if (!tools::demo::writeDemoInstallation(argv[1], &error, type)) {
    std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
    return 1;
  }
  std::printf("Demo-Installation (%s) in %s angelegt: Benutzer", type.c_str(), argv[1]);
  for (const auto& u : tools::demo::demoUsers()) std::printf(" %s (%c)", u.id.c_str(), u.level);
  std::printf("\n");
  return 0;
}
