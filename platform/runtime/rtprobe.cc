// A program loadable by name, for the call-by-name tests: counts its calls in its own storage,
// leaves the count in the first byte of its first parameter, and returns 7.
#include <cstdint>

namespace {
int calls = 0;
}

extern "C" int RTPROBE(int count, std::uint8_t** params) {
  ++calls;
  if (count > 0) params[0][0] = static_cast<std::uint8_t>(calls);
  return 7;
}
