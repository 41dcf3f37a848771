// UM21 and UM30: the counts that the shell shows in its status line. UM21 leaves the number of
// open positions in PositionCount, UM30 the number of addresses in AddressCount; both numbers come
// from the settings "um21.positions" and "um30.addresses".
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/suite/layout.h"
#include "platform/suite/suite.h"

namespace {
#if defined(SUITE_UM21)
platform::suite::UnloadWitness witness{"UM21"};
#else
platform::suite::UnloadWitness witness{"UM30"};
#endif

long long setting(const char* key, long long fallback) {
  std::string v = platform::suite::Settings::load().get(key);
  if (v.empty()) return fallback;
  return std::strtoll(v.c_str(), nullptr, 10);
}
}  // namespace

#if defined(SUITE_UM21)
extern "C" int UM21(int count, std::uint8_t** params) {
  using namespace platform::suite;
  if (count < 1 || !params[0]) return 1;
  const auto& L = layoutOf(params[0]);
  long long n = setting("um21.positions", 17);
  records::setPacked(areaOf(params[0]), L.PositionCount, n);
  logLine("CALL UM21 " + std::to_string(n));
  return 0;
}
#else
extern "C" int UM30(int count, std::uint8_t** params) {
  using namespace platform::suite;
  if (count < 1 || !params[0]) return 1;
  const auto& L = layoutOf(params[0]);
  long long n = setting("um30.addresses", 1234);
  records::setBinaryLE(areaOf(params[0]), L.AddressCount, static_cast<std::uint64_t>(n));
  logLine("CALL UM30 " + std::to_string(n));
  return 0;
}
#endif
