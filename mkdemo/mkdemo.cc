// mkdemo: creates the demo installation of the menu shell in a folder.
//
//   mkdemo [--replace] DIR [TYPE]    TYPE: TARMIK (default, for tarmik) or GRAVIL (for gravil); the
//                                    folder is created when missing; a file of the installation
//                                    that stands there already is replaced only with --replace,
//                                    else nothing is changed
//
// The installation is made whole or not at all; a failure, or SIGINT, SIGTERM or SIGHUP, leaves the
// folder as it was (or not there, where this run made it), says so in one line, and an interrupt
// then ends the program through its signal.
//
// Users (client 1 unless said): ADMIN (level M), HANNA (H), NORA and NIKO (N), OTTO (N, client 2).
// The menu file holds what a delivered installation holds: the base menus and the catalogue
// updater's entries for the installation, with the rights it grants the normal users. Beside it lie
// small files for the four reorganisation programs.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mkdemo/demo_installation.h"
#include "platform/runtime/interrupts.h"
#include "tools/installation/installation_files.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "Aufruf: mkdemo [--replace] VERZEICHNIS [TARMIK|GRAVIL]\n"
               "  legt die Demo-Installation im VERZEICHNIS an; vorhandene Dateien der Installation\n"
               "  ersetzt es nur mit --replace\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  auto existing = demo::Existing::Refuse;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--replace") == 0) existing = demo::Existing::Replace;
    // An argument that looks like an option is a mistake, not a folder to fill.
    else if (argv[i][0] == '-' || argv[i][0] == '\0') return usage();
    else args.push_back(argv[i]);
  }
  if (args.empty() || args.size() > 2) return usage();
  std::string type = args.size() == 2 ? args[1] : "TARMIK";
  if (type != "TARMIK" && type != "GRAVIL") return usage();
  namespace rt = platform::runtime;
  rt::catchInterrupts();
  std::string error;
  if (!demo::writeDemoInstallation(args[0], &error, type, existing)) {
    std::fprintf(stderr, "mkdemo: %s\n", error.c_str());
    if (int signal = rt::pendingInterrupt()) rt::endThroughSignal(signal);
    return 1;
  }
  std::printf("Demo-Installation (%s) in %s angelegt: Benutzer", type.c_str(), args[0].c_str());
  for (const auto& u : tools::installation::demoUsers()) std::printf(" %s (%c)", u.id.c_str(), u.level);
  std::printf("\n");
  // An interrupt after the last step: the installation is whole; the program ends through it.
  if (int signal = rt::pendingInterrupt()) rt::endThroughSignal(signal);
  return 0;
}
