// U007: the letter-spaced title of a menu entry. TitleRequest: byte 0 "Z", bytes 1-2 the length
// of the text (binary, most significant byte first), then the text; the spaced, centred title
// replaces the text in the same length.
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/suite/suite.h"

namespace {
platform::suite::UnloadWitness witness{"U007"};
}

extern "C" int U007(int count, std::uint8_t** params) {
  using namespace platform::suite;
  if (count < 1 || !params[0]) return 1;
  std::uint8_t* req = params[0];
  if (req[0] != 'Z') return 1;
  std::size_t len = std::min<std::size_t>((req[1] << 8) | req[2], 100);
  std::string text(reinterpret_cast<char*>(req + 3), len);
  std::string spaced = spacedTitle(text, len);
  std::copy(spaced.begin(), spaced.end(), req + 3);
  logLine("CALL U007 " + trimRight(text));
  return 0;
}
