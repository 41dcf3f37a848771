// UX01L: reads the menu header record of FX01.DAT for the shell. Parameters: CommonArea and a
// MenuRecord area holding the key 0, 0, 0; the header replaces the area when it can be read, and
// the area stays as it was otherwise.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/suite/open_indexed.h"
#include "platform/suite/suite.h"
#include "records/menu_files.h"

namespace {
platform::suite::UnloadWitness witness{"UX01L"};
}

extern "C" int UX01L(int count, std::uint8_t** params) {
  using namespace platform::files;
  if (count < 2 || !params[1]) return 1;
  records::MenuRecord area(records::ConstBytes(params[1], records::MenuRecord::kSize));
  std::vector<std::uint8_t> keys;
  auto fcb = platform::suite::openIndexed("FX01.DAT", area, 6, keys);
  std::string result = "no file";
  if (records::isOk(fcb.FCBStatus)) {
    fcb.FCBKeyId = 0;
    EXTFH(FH_READ_KEY, fcb);
    if (records::isOk(fcb.FCBStatus)) {
      std::copy(area.bytes.begin(), area.bytes.end(), params[1]);
      result = "stamp " + std::string(records::text(area, records::MenuRecordLayout::VersionStamp));
    } else {
      result = "no header";
    }
    EXTFH(FH_CLOSE, fcb);
  }
  platform::suite::logLine("CALL UX01L " + result);
  return 0;
}
