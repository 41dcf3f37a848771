// U007: the letter-spaced title of a menu entry. TitleRequest: byte 0 "Z", bytes 1-2 the length
// of the text (binary, most significant byte first), then the text; the spaced, centred title
// replaces the text in the same length.
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/suite/suite.h"
#include "records/requests.h"

namespace {
platform::suite::UnloadWitness witness{"U007"};
}

extern "C" int U007(int count, std::uint8_t** params) {
  using namespace platform::suite;
  if (count < 1 || !params[0]) return 1;
  using L = records::TitleRequestLayout;
  records::Bytes req(params[0], L::kSize);
  if (records::text(req, L::Function) != "Z") return 1;
  // The text runs on into the filler when the length says so: the request holds at most 100 bytes of it.
  std::size_t len = std::min<std::size_t>(records::binaryBE(req, L::TextLength), L::kSize - L::Text.offset);
  records::Field text{L::Text.offset, len};
  std::string original(records::text(req, text));
  std::string spaced = spacedTitle(original, len);
  std::copy(spaced.begin(), spaced.end(), req.begin() + static_cast<std::ptrdiff_t>(text.offset));
  logLine("CALL U007 " + trimRight(original));
  return 0;
}
