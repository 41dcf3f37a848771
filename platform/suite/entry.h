// The generic application program behind the menu entries' program ids (entry.cc).
#pragma once

#include <cstdint>

namespace platform::suite {
int entryProgram(const char* name, int count, std::uint8_t** params);
}
