// By hand: how long PX07 takes on a menu file that is already complete (the case of every start of
// the shell) and on empty files with 50 users of level "N" (the first start of an installation).
//
//   build-x/bin/px07_bench [USERS]     USERS: 0 to 100000, default 50
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "menu/catalogue/test_support.h"
#include "testing/measure.h"

using namespace menu::catalogue;

int main(int argc, char** argv) {
  long count = bench::countArgument(argc, argv, 50, 0, 100000,
                                    "Aufruf: px07_bench [BENUTZER]\n"
                                    "  BENUTZER: Anzahl der Benutzer der Stufe N, 0 bis 100000 (Vorgabe 50)\n");
  if (count < 0) return 2;
  int users = static_cast<int>(count);
  testing::UpdaterFixture fx;
  std::vector<std::string> ids;
  for (int i = 0; i < users; ++i) ids.push_back("USER" + std::to_string(100 + i));
  fx.addUsers(1, ids, 'N');
  const testing::InstallationSpec spec{.type = "TARMIK", .memberSwitch = 'N', .number = "00111"};

  auto common = fx.commonArea(spec);
  bench::Stopwatch clock;
  auto first = fx.run(common);
  double firstMs = clock.milliseconds();
  std::printf("erster Lauf, leere Dateien, %d Benutzer: %.1f ms (%d Einträge, %d Berechtigungssätze)\n", users,
              firstMs, first.entriesWritten, first.rightsWritten);

  const int rounds = 20;
  double total = 0, worst = 0;
  for (int i = 0; i < rounds; ++i) {
    auto again = fx.commonArea(spec);
    clock.restart();
    fx.run(again);
    double ms = clock.milliseconds();
    total += ms;
    if (ms > worst) worst = ms;
  }
  std::printf("Lauf auf einer vollständigen Datei: %.1f ms im Mittel, %.1f ms höchstens, bei %d Läufen\n", total / rounds,
              worst, rounds);
  return 0;
}
