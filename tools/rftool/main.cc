// rftool: create, load and dump indexed record files.
//
//   rftool create FILE RECLEN KEY [KEY...] [--replace]   keys as offset:length[+offset:length...],
//                                                        prime first; an existing FILE only with --replace
//   rftool load FILE INPUT                               one record a line: "hex:..." or "text:..."; "-" = stdin
//   rftool dump FILE [--order stored|key] [--hex]
//
// A load checks the whole input first and writes nothing when a line is refused (see
// rfutil::loadFile for what it does with the file: one output build, or batches of records each
// durable once committed). On a terminal it shows how far it has come.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/door/system_error.h"
#include "tools/rftool/rfutil.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "Aufruf: rftool create DATEI SATZLÄNGE SCHLÜSSEL [SCHLÜSSEL...] [--replace]\n"
               "          SCHLÜSSEL: Position:Länge[+Position:Länge...], der Primärschlüssel zuerst;\n"
               "          eine vorhandene DATEI wird nur mit --replace ersetzt\n"
               "        rftool load DATEI EINGABE\n"
               "          EINGABE: je Satz eine Zeile \"hex:0A1B...\" oder \"text:...\", in der Speicherfolge;\n"
               "          - liest die Standardeingabe. In eine Datei mit mehr als hundertmal so vielen Sätzen\n"
               "          oder eines anderen Benutzers wird in Gruppen von höchstens 1000 Sätzen geschrieben, jede auf einmal gesichert:\n"
               "          nach einem Fehler sind die Gruppen davor geladen, von seiner Gruppe nichts\n"
               "        rftool dump DATEI [--order stored|key] [--hex]\n");
  return 2;
}

std::string status(rfutil::FileStatus st) { return "Status " + st.describe(); }

// "<file> <what> (Status 9/065)"; where the handler says why its last call failed, that in place of
// `what` ("FX01.DAT ist blockiert: ... (Status 9/065)").
std::string failure(const std::string& file, const char* what, rfutil::FileStatus st) {
  std::string why = platform::files::statusReason();
  return file + " " + (why.empty() ? std::string(what) : why) + " (" + status(st) + ")";
}

int create(int argc, char** argv) {
  bool replace = false;
  std::vector<std::string> args;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--replace") == 0) replace = true;
    else if (argv[i][0] == '-') return usage();
    else args.push_back(argv[i]);
  }
  if (args.size() < 3) return usage();
  const std::string& file = args[0];
  char* end = nullptr;
  long len = std::strtol(args[1].c_str(), &end, 10);
  if (args[1].empty() || *end || len <= 0 || len > 0xFFFF) {
    std::fprintf(stderr, "rftool: Die Satzlänge muss zwischen 1 und 65535 liegen: %s\n", args[1].c_str());
    return 2;
  }
  std::vector<std::string> texts(args.begin() + 2, args.end());
  auto keys = platform::files::parseKeys(texts);
  if (!keys) {
    std::fprintf(stderr, "rftool: Schlüssel falsch angegeben (Position:Länge, Teile mit + verbunden)\n");
    return 2;
  }
  for (const auto& k : *keys)
    for (const auto& c : k)
      if (c.offset + c.length > static_cast<unsigned long>(len)) {
        std::fprintf(stderr, "rftool: Der Schlüssel %s reicht über die Satzlänge %ld hinaus\n",
                     platform::files::keyNotation(k).c_str(), len);
        return 2;
      }
  auto recordLength = static_cast<std::uint16_t>(len);
  if (replace) {
    auto st = rfutil::createFile(file, recordLength, *keys);
    if (st != records::kStatusOk) {
      std::fprintf(stderr, "rftool: %s kann nicht angelegt werden (%s)\n", file.c_str(), status(st).c_str());
      return 1;
    }
    return 0;
  }
  auto made = rfutil::createNewFile(file, recordLength, *keys);
  if (made.existed) {
    std::fprintf(stderr, "rftool: %s ist schon vorhanden und bleibt unverändert (--replace ersetzt die Datei)\n",
                 file.c_str());
    return 1;
  }
  if (!made.ok()) {
    std::string why = made.error ? platform::door::systemErrorText(made.error) : status(made.status);
    std::fprintf(stderr, "rftool: %s kann nicht angelegt werden (%s)\n", file.c_str(), why.c_str());
    return 1;
  }
  return 0;
}

// The progress line on a terminal: rewritten in place at most a few times a second, removed at
// the end.
class ProgressLine {
 public:
  ProgressLine() : shown_(::isatty(STDERR_FILENO) == 1) {}
  ~ProgressLine() { clear(); }

  void show(std::size_t done, std::size_t total, bool closing) {
    if (!shown_) return;
    auto now = std::chrono::steady_clock::now();
    if (!closing && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    if (closing)
      std::fprintf(stderr, "\rrftool: %zu Sätze geschrieben, die Datei wird abgeschlossen ...\033[K", total);
    else
      std::fprintf(stderr, "\rrftool: %zu von %zu Sätzen (%zu %%)\033[K", done, total, total ? done * 100 / total : 100);
    std::fflush(stderr);
    dirty_ = true;
  }
  void clear() {
    if (!dirty_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    dirty_ = false;
  }

 private:
  bool shown_;
  bool dirty_ = false;
  std::chrono::steady_clock::time_point last_{};
};

int load(int argc, char** argv) {
  if (argc != 4 || argv[2][0] == '-' || (argv[3][0] == '-' && argv[3][1] != '\0')) return usage();
  std::string file = argv[2], input = argv[3];
  platform::files::StoredAttributes attrs;
  if (auto st = platform::files::readStoredAttributes(file, attrs); st != records::kStatusOk) {
    std::fprintf(stderr, "rftool: %s - nichts geladen\n", failure(file, "kann nicht geöffnet werden", st).c_str());
    return 1;
  }
  std::ifstream in;
  std::istream* src = &std::cin;
  std::string source = input == "-" ? "Standardeingabe" : input;
  if (input != "-") {
    in.open(input);
    if (!in) {
      std::fprintf(stderr, "rftool: %s kann nicht gelesen werden (%s) - nichts geladen\n", input.c_str(),
                   platform::door::systemErrorText(errno).c_str());
      return 1;
    }
    src = &in;
  }
  std::vector<rfutil::Bytes> recs;
  std::vector<int> lines;  // the input line of each record
  std::string line, error;
  for (int n = 1; std::getline(*src, line); ++n) {
    if (line.empty() || line[0] == '#') continue;
    auto rec = rfutil::parseRecordLine(line, attrs.recordLength, error);
    if (!rec) {
      std::fprintf(stderr, "rftool: %s, Zeile %d: %s - nichts geladen\n", source.c_str(), n, error.c_str());
      return 1;
    }
    recs.push_back(std::move(*rec));
    lines.push_back(n);
  }
  if (src->bad()) {
    std::fprintf(stderr, "rftool: %s kann nicht gelesen werden - nichts geladen\n", source.c_str());
    return 1;
  }

  ProgressLine progress;
  auto out = rfutil::loadFile(file, recs, [&](std::size_t done, std::size_t total, bool closing) {
    progress.show(done, total, closing);
  });
  progress.clear();
  if (out.ok()) {
    if (out.written == 1) std::printf("1 Satz in %s geladen\n", file.c_str());
    else std::printf("%zu Sätze in %s geladen\n", out.written, file.c_str());
    return 0;
  }
  std::fprintf(stderr, "rftool: %s\n", rfutil::loadFailure(out, lines, source, file).c_str());
  return 1;
}

int dump(int argc, char** argv) {
  if (argc < 3 || argv[2][0] == '-') return usage();
  std::string file = argv[2];
  rfutil::Order order = rfutil::Order::Stored;
  bool hex = false;
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--hex") {
      hex = true;
    } else if (a == "--order" && i + 1 < argc) {
      std::string o = argv[++i];
      if (o == "stored") order = rfutil::Order::Stored;
      else if (o == "key") order = rfutil::Order::Key;
      else return usage();
    } else {
      return usage();
    }
  }
  rfutil::FileStatus st;
  auto recs = rfutil::readAll(file, order, &st);
  if (st != records::kStatusOk) {
    std::fprintf(stderr, "rftool: %s\n", failure(file, "kann nicht gelesen werden", st).c_str());
    return 1;
  }
  for (const auto& r : recs) std::printf("%s\n", rfutil::formatRecord(r, hex).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  if (cmd == "create") return create(argc, argv);
  if (cmd == "load") return load(argc, argv);
  if (cmd == "dump") return dump(argc, argv);
  return usage();
}
