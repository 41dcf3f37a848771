// U001: user key conversion. CodeRequest (41 bytes): byte 0 the function, "V" turns the user id
// in bytes 1-10 into the stored key of FX00.DAT, "E" turns a stored key back into the user id.
#include <cstdint>
#include <string>

#include "platform/suite/suite.h"
#include "records/requests.h"

namespace {
platform::suite::UnloadWitness witness{"U001"};
}

extern "C" int U001(int count, std::uint8_t** params) {
  using namespace platform::suite;
  if (count < 1 || !params[0]) return 1;
  using L = records::CodeRequestLayout;
  records::Bytes req(params[0], L::kSize);
  std::string field(records::text(req, L::Code));
  char fn = records::text(req, L::Function).front();
  std::string answer;
  if (fn == 'V') answer = userKeyOf(field);
  else if (fn == 'E') answer = userIdOf(field);
  else {
    logLine(std::string("CALL U001 ") + fn + " refused");
    return 1;
  }
  records::setText(req, L::Code, answer);
  logLine("CALL U001 " + std::string(1, fn) + " " + trimRight(field) + " -> " + trimRight(answer));
  return 0;
}
