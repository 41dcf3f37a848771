// shell_bench: how long one menu build takes for a normal user.
//
//   shell_bench [BUILDS]     BUILDS: 1 to 1000000, default 200
//
// Builds the top menu of 99 program entries, each visible to the level-"N" user through a rights
// record in FX02.DAT, which holds 1,000 rights records of 50 users, and prints the time per build
// (one positioning and pass over FX01.DAT, one keyed positioning in FX02.DAT per entry).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "menu/shell/shell.h"
#include "menu/shell/shell_peer.h"
#include "platform/door/own_folder.h"
#include "testing/measure.h"
#include "tools/installation/installation_files.h"

namespace fs = std::filesystem;
using namespace tools::installation;

namespace {

std::string program(int i) {
  char id[16];  // room for any int
  std::snprintf(id, sizeof id, "Q%03d", i);
  return std::string(id);
}

// The system, menu and rights files of the bench in `dir`: the top menu of 99 program entries, and
// 50 users' rights: the bench user holds the 99 rights of the menu, the 49 others 901 between them.
bool writeInstallation(const fs::path& dir, std::string* error) {
  std::vector<RecordBytes> menu{menuHeader("034 - ")};
  for (int i = 1; i <= 99; ++i) {
    std::string text = "Programm " + std::to_string(i);
    menu.push_back(menuEntry(0, i, std::u8string(text.begin(), text.end()), program(i), 'N'));
  }
  std::vector<RecordBytes> rights;
  for (int i = 1; i <= 99; ++i) rights.push_back(rightsRecord(1, "NORA", program(i)));
  for (int n = 0; n < 901; ++n) {
    char user[12];
    std::snprintf(user, sizeof user, "USER%02d", n % 49);
    rights.push_back(rightsRecord(1, user, program(n / 49 + 1 + (n % 49) * 3 % 400)));
  }
  return writeIndexedFile((dir / "FT00.DAT").string(), 200, 5, {systemRecord('N')}, error) &&
         writeIndexedFile((dir / "FX01.DAT").string(), 58, 6, menu, error) &&
         writeIndexedFile((dir / "FX02.DAT").string(), 35, 17, rights, error);
}

struct Timings {
  std::vector<double> ms;  // one time per build, sorted
  std::size_t listed = 0;  // entries of the last build
};

// Builds the menu `builds` times for NORA of level "N", with the files of the current folder;
// nothing when the menu files do not open.
std::optional<Timings> timeBuilds(int builds) {
  menu::shell::Shell shell(menu::shell::kTarmikBuild);
  menu::shell::ShellPeer peer(shell);
  const auto& L = peer.area();
  records::setText(peer.common(), L.UserId, "NORA");
  records::setPacked(peer.common(), L.ClientCode, 1);
  peer.common()[L.UserLevel.offset] = 'N';
  peer.OpenMenuFiles();
  if (peer.OpenFailedFlag() == 'J') return std::nullopt;
  Timings t;
  for (int i = 0; i < builds; ++i) {
    bench::Stopwatch clock;
    peer.BuildMenu();
    t.ms.push_back(clock.milliseconds());
  }
  std::sort(t.ms.begin(), t.ms.end());
  t.listed = peer.EntryIndex();
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  long count = bench::countArgument(argc, argv, 200, 1, 1000000,
                                    "Aufruf: shell_bench [AUFBAUTEN]\n"
                                    "  AUFBAUTEN: wie oft das Menü aufgebaut wird, 1 bis 1000000 (Vorgabe 200)\n");
  if (count < 0) return 2;
  int builds = static_cast<int>(count);
  // A folder of its own, which goes with its files when the benchmark ends.
  platform::door::OwnFolder own;
  if (own.make(fs::temp_directory_path().string(), "tarmik-bench") != platform::door::Why::None) {
    std::fprintf(stderr, "shell_bench: kein Verzeichnis in %s\n", fs::temp_directory_path().c_str());
    return 1;
  }
  fs::path dir = own.path();
  std::string error;
  if (!writeInstallation(dir, &error)) {
    std::fprintf(stderr, "shell_bench: %s\n", error.c_str());
    return 1;
  }
  auto rightsCount = readIndexedFile((dir / "FX02.DAT").string()).size();
  fs::current_path(dir);

  {
    std::optional<Timings> t = timeBuilds(builds);
    if (!t) return 1;
    const std::vector<double>& ms = t->ms;
    double sum = 0;
    for (double v : ms) sum += v;
    std::printf("Menüaufbau: %d Aufbauten, %zu Einträge gelistet, %zu Berechtigungssätze\n", builds,
                t->listed, rightsCount);
    std::printf("  Mittel %.3f ms  Median %.3f ms  95 %% %.3f ms  höchstens %.3f ms  (Ziel < 5 ms)\n",
                sum / builds, ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
  }
  fs::current_path(fs::temp_directory_path());
  return 0;
}
