// rftool: create, load and dump indexed record files.
//
//   rftool create FILE RECLEN KEY [KEY...]     keys as offset:length[+offset:length...], prime first
//   rftool load FILE INPUT                     one record a line: "hex:..." or "text:..."; "-" = stdin
//   rftool dump FILE [--order stored|key] [--hex]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/rftool/rfutil.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: rftool create FILE RECLEN KEY [KEY...]   (KEY: offset:length[+offset:length...], prime first)\n"
               "       rftool load FILE INPUT                   (lines \"hex:0A1B...\" or \"text:...\"; INPUT - = stdin)\n"
               "       rftool dump FILE [--order stored|key] [--hex]\n");
  return 2;
}

int fail(const std::string& what, rfutil::FileStatus st) {
  std::fprintf(stderr, "rftool: %s: status %s\n", what.c_str(), st.describe().c_str());
  return 1;
}

int create(int argc, char** argv) {
  if (argc < 5) return usage();
  std::string file = argv[2];
  char* end = nullptr;
  long len = std::strtol(argv[3], &end, 10);
  if (!*argv[3] || *end || len <= 0 || len > 0xFFFF) {
    std::fprintf(stderr, "rftool: record length must be 1 to 65535: %s\n", argv[3]);
    return 2;
  }
  std::vector<std::string> texts(argv + 4, argv + argc);
  auto keys = platform::files::parseKeys(texts);
  if (!keys) {
    std::fprintf(stderr, "rftool: malformed key notation (offset:length joined by +)\n");
    return 2;
  }
  for (const auto& k : *keys)
    for (const auto& c : k)
      if (c.offset + c.length > static_cast<unsigned long>(len)) {
        std::fprintf(stderr, "rftool: key %s reaches past the record length %ld\n",
                     platform::files::keyNotation(k).c_str(), len);
        return 2;
      }
  auto st = rfutil::createFile(file, static_cast<std::uint16_t>(len), *keys);
  if (st != records::kStatusOk) return fail("create " + file, st);
  return 0;
}

int load(int argc, char** argv) {
  if (argc != 4) return usage();
  std::string file = argv[2], input = argv[3];
  platform::files::StoredAttributes attrs;
  if (auto st = platform::files::readStoredAttributes(file, attrs); st != records::kStatusOk)
    return fail("open " + file, st);
  std::ifstream in;
  std::istream* src = &std::cin;
  if (input != "-") {
    in.open(input);
    if (!in) {
      std::fprintf(stderr, "rftool: cannot read %s\n", input.c_str());
      return 1;
    }
    src = &in;
  }
  std::vector<rfutil::Bytes> recs;
  std::string line, error;
  for (int n = 1; std::getline(*src, line); ++n) {
    if (line.empty() || line[0] == '#') continue;
    auto rec = rfutil::parseRecordLine(line, attrs.recordLength, error);
    if (!rec) {
      std::fprintf(stderr, "rftool: %s line %d: %s\n", input.c_str(), n, error.c_str());
      return 1;
    }
    recs.push_back(std::move(*rec));
  }
  std::size_t written = 0;
  auto st = rfutil::loadRecords(file, recs, &written);
  if (st != records::kStatusOk) {
    std::fprintf(stderr, "rftool: record %zu of %s not written (%zu written before it)\n", written + 1,
                 input.c_str(), written);
    return fail("load " + file, st);
  }
  std::printf("%zu records loaded into %s\n", written, file.c_str());
  return 0;
}

int dump(int argc, char** argv) {
  if (argc < 3) return usage();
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
  if (st != records::kStatusOk) return fail("dump " + file, st);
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
