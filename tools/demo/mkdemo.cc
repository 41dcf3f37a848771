// mkdemo: creates the demo installation of the menu shell in a folder.
//
//   mkdemo DIR      the folder is created when missing; existing files are replaced
//
// Users (client 1 unless said): ADMIN (level M), HANNA (H), NORA and NIKO (N), OTTO (N, client 2).
// The menu file starts empty: the updater fills it at the first start of tarmik.
#include <cstdio>
#include <string>

#include "tools/demo/demo_data.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Aufruf: mkdemo VERZEICHNIS\n");
    return 2;
  }
  std::string error;
  if (!tools::demo::writeDemoInstallation(argv[1], &error)) {
    std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
    return 1;
  }
  std::printf("Demo-Installation in %s angelegt: Benutzer", argv[1]);
  for (const auto& u : tools::demo::demoUsers()) std::printf(" %s (%c)", u.id.c_str(), u.level);
  std::printf("\n");
  return 0;
}
