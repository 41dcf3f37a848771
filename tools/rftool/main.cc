// rftool: create, load and dump indexed record files.
//
//   rftool create FILE RECLEN KEY [KEY...] [--replace]   keys as offset:length[+offset:length...],
//                                                        prime first; an existing FILE only with --replace
//   rftool load FILE INPUT                               one record a line: "hex:..." or "text:..."; "-" = stdin
//   rftool dump FILE [--order stored|key] [--hex]
//
// A load checks the whole input first and writes nothing when a line is refused (see
// rfutil::loadFile for what it does with the file: one output build, or batches of records each
// durable once committed). Its memory is shared as a rebuild's is (rfutil::takeLoadMemory); the
// records beyond their share wait in a work file in the folder of TEMP$. On a terminal it shows
// how far it has come. SIGINT, SIGTERM and SIGHUP end a load or a create at the next record: one
// line says what is in the file, and the program ends through the signal.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/door/open.h"
#include "platform/door/system_error.h"
#include "platform/files/file_names.h"
#include "platform/runtime/interrupts.h"
#include "platform/sort/extsm.h"
#include "tools/rftool/input_lines.h"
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
               "          nach einem Fehler sind die Gruppen davor geladen, von seiner Gruppe nichts. Sätze, die schon\n"
               "          genau so in der Datei stehen, werden übergangen: dieselbe Eingabe noch einmal beendet eine\n"
               "          unterbrochene Ladung\n"
               "        rftool dump DATEI [--order stored|key] [--hex]\n");
  return 2;
}

namespace door = platform::door;
namespace rt = platform::runtime;

// After a line that says what an interrupt left: the end through it.
int endedBy(int signal, int code) {
  if (signal) rt::endThroughSignal(signal);
  return code;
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
  rt::catchInterrupts();
  std::string failure;
  if (replace) {
    std::string reason;
    auto st = rfutil::createFile(file, recordLength, *keys, &reason);
    if (st != records::kStatusOk) failure = rfutil::statusWithReason(st, reason);
  } else {
    auto made = rfutil::createNewFile(file, recordLength, *keys);
    if (made.existed) {
      std::fprintf(stderr, "rftool: %s ist schon vorhanden und bleibt unverändert (--replace ersetzt die Datei)\n",
                   file.c_str());
      return endedBy(rt::pendingInterrupt(), 1);
    }
    if (made.why != door::Why::None)
      failure = "der Ordner " + platform::files::folderOf(file) + " " + door::reasonText(made.why, door::lastErrno());
    else if (!made.ok()) failure = rfutil::statusWithReason(made.status, made.reason);
  }
  if (!failure.empty()) {
    std::fprintf(stderr, "rftool: %s kann nicht angelegt werden (%s)\n", file.c_str(), failure.c_str());
    return endedBy(rt::pendingInterrupt(), 1);
  }
  // The file is whole: an interrupt during its making ends the program now.
  if (int signal = rt::pendingInterrupt()) {
    std::fprintf(stderr, "rftool: %s; %s ist angelegt\n", rt::interruptedText(signal).c_str(), file.c_str());
    return endedBy(signal, 1);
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

// The longest line of a load's input for records of `length` bytes: room for hex digits with
// blanks between them, and for text of characters of three bytes.
std::size_t lineBound(std::size_t length) { return 4 * length + 64; }

std::string mebibytes(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

int loadInto(const std::string& file, const std::string& input) {
  const std::string nothing = " - nichts geladen";
  auto fail = [&](const std::string& line) {
    std::fprintf(stderr, "rftool: %s\n", line.c_str());
    return 1;
  };
  platform::files::StoredAttributes attrs;
  if (auto st = platform::files::readStoredAttributes(file, attrs); st != records::kStatusOk)
    return fail(file + " kann nicht geöffnet werden (" + rfutil::statusText(st, file) + ")" + nothing);
  rfutil::LoadMemory memory = rfutil::takeLoadMemory();
  if (!memory.enough())
    return fail("nicht genug Speicher (frei " + mebibytes(memory.room) + ", nötig mindestens " +
                mebibytes(rfutil::kLeastRoom) + ")" + nothing);

  std::string source = input == "-" ? "Standardeingabe" : input;
  door::Opened in;
  if (input != "-") {
    if (door::Why w = door::openFile(input, door::Access::Read, in, door::OneName::NotNeeded); w != door::Why::None)
      return fail(input + " " + door::reasonText(w, door::lastErrno()) + nothing);
  }
  const std::string unchanged = "; " + file + " bleibt unverändert";
  // The work files in the folder of TEMP$, as for the rebuilds' sort; they have no names, so a
  // killed load leaves nothing there.
  rfutil::LoadInput records(attrs.recordLength, memory.input, platform::files::variableFolder("TEMP$"));
  rfutil::InputLines lines(input == "-" ? STDIN_FILENO : in.fd.get(), lineBound(attrs.recordLength));
  std::string_view line;
  std::string error;
  for (rfutil::InputLines::Result r; (r = lines.next(line)) != rfutil::InputLines::Result::End;) {
    if (int signal = rt::pendingInterrupt()) return endedBy(signal, fail(rt::interruptedText(signal) + unchanged));
    if (r == rfutil::InputLines::Result::TooLong)
      return fail(source + ", Zeile " + std::to_string(lines.number()) + ": länger als " +
                  std::to_string(lineBound(attrs.recordLength)) + " Bytes" + nothing);
    if (r == rfutil::InputLines::Result::Failed)
      return fail(source + " kann nicht gelesen werden (" + platform::door::systemErrorText(lines.error()) + ")" + nothing);
    if (line.empty() || line[0] == '#') continue;
    auto rec = rfutil::parseRecordLine(line, attrs.recordLength, error);
    if (!rec) return fail(source + ", Zeile " + std::to_string(lines.number()) + ": " + error + nothing);
    if (!records.add(rec->data(), lines.number())) {
      auto [why, err] = records.failure();
      return fail("Arbeitsdatei in " + records.workFolder() + " " + door::reasonText(why, err) + nothing);
    }
  }

  ProgressLine progress;
  auto out = rfutil::loadFile(
      file, records, [&](std::size_t done, std::size_t total, bool closing) { progress.show(done, total, closing); },
      {}, rt::pendingInterrupt);
  progress.clear();
  if (!out.ok()) return endedBy(out.signal, fail(rfutil::loadFailure(out, records, source, file)));
  std::size_t loaded = out.written - out.present;
  std::string count = loaded == 1 ? "1 Satz" : std::to_string(loaded) + " Sätze";
  std::string there = out.present == 1 ? "der Satz stand" : "die " + std::to_string(out.present) + " Sätze standen";
  if (out.present == 0) std::printf("%s in %s geladen\n", count.c_str(), file.c_str());
  else if (loaded == 0) std::printf("nichts in %s geladen, %s schon darin\n", file.c_str(), there.c_str());
  else std::printf("%s in %s geladen, %s schon darin\n", count.c_str(), file.c_str(), there.c_str());
  // An interrupt while the file was closed: it is loaded all the same, and the program ends now.
  return endedBy(rt::pendingInterrupt(), 0);
}

int load(int argc, char** argv) {
  if (argc != 4 || argv[2][0] == '-' || (argv[3][0] == '-' && argv[3][1] != '\0')) return usage();
  rt::catchInterrupts();
  try {
    return loadInto(argv[2], argv[3]);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "rftool: nicht genug Speicher - nichts geladen\n");
    return endedBy(rt::pendingInterrupt(), 1);
  }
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
  std::string reason;
  rfutil::forEachRecord(
      file, order, [&](const rfutil::Bytes& r) { std::printf("%s\n", rfutil::formatRecord(r, hex).c_str()); }, &st,
      &reason);
  if (st != records::kStatusOk) {
    std::fprintf(stderr, "rftool: %s kann nicht gelesen werden (%s)\n", file.c_str(),
                 rfutil::statusWithReason(st, reason).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  try {
    if (cmd == "create") return create(argc, argv);
    if (cmd == "load") return load(argc, argv);
    if (cmd == "dump") return dump(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "rftool: nicht genug Speicher\n");
    return endedBy(rt::pendingInterrupt(), 1);
  }
  return usage();
}
