// kzfprint JOB.kzf OUT.pdf [PAGES]: prints a print job into a PDF file through the engine's
// entries, without a window. PAGES is a page range such as "2-4" or "1,3"; without it every page
// is printed. Exit code 0 on success, 1 when the job or the PDF fails, 2 on wrong usage.
#include <cstdio>
#include <string>

#include "platform/windows/types.h"
#include "print/engine/kz.h"
#include "print/engine/preview_ids.h"
#include "print/engine/real/engine.h"

int main(int argc, char** argv) {
  namespace w = platform::windows;
  // A job, a PDF or a page range never begins with "-": such an argument is a mistake ("--help").
  bool option = false;
  for (int i = 1; i < argc; ++i) option = option || argv[i][0] == '-';
  if (argc < 3 || argc > 4 || option) {
    std::fprintf(stderr, "Aufruf: kzfprint DRUCKAUFTRAG.kzf AUSGABE.pdf [SEITEN]\n");
    return 2;
  }
  auto& engine = print::engine::Engine::get();
  if (!print::engine::kzTrue(KZSetCommandLine(argv[1], 0, 0))) {
    std::fprintf(stderr, "kzfprint: %s\n", engine.lastError().c_str());
    return 1;
  }
  std::string printer = std::string("PDF:") + argv[2];
  w::LRESULT ok = 0;
  if (argc == 4) {
    if (!print::engine::kzTrue(KZCheckPageRange(argv[3], 0, 0))) {
      std::fprintf(stderr, "kzfprint: Der Seitenbereich ist ungültig: %s\n", argv[3]);
      return 2;
    }
    ok = PreviewDlgHook(0, print::engine::kHookPrintRange, reinterpret_cast<w::WPARAM>(argv[3]),
                        reinterpret_cast<w::LPARAM>(printer.c_str()));
  } else {
    ok = PreviewDlgHook(0, w::WM_COMMAND, print::engine::kCmdPrintAll, reinterpret_cast<w::LPARAM>(printer.c_str()));
  }
  if (!ok) {
    std::fprintf(stderr, "kzfprint: %s\n", engine.lastError().c_str());
    return 1;
  }
  return 0;
}
