// The console: the plain text stream of the process, used when no screen is up (the screen
// routines' failure report, the message for a missing program).
//
// Record fields are code page 850 and are shown as UTF-8; a byte that is not printable shows as a
// visible placeholder. Output goes to standard error, input comes from standard input; tests may
// redirect both.
//
//   platform::runtime::consoleShowText("Fehlernr. : ");
//   platform::runtime::consoleShowField(field);   // cp850 bytes
//   std::uint8_t c = platform::runtime::consoleReadChar();
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string_view>

namespace platform::runtime {

void consoleShowText(std::string_view utf8);                      // as it is, no line end added
void consoleShowField(std::span<const std::uint8_t> cp850);       // cp850 shown as UTF-8
void consoleNewLine();

// Reads one character (one byte). The end of input counts as a character and gives X'00'.
std::uint8_t consoleReadChar();

// Test hooks: nullptr puts the standard stream back.
void setConsoleStreams(std::istream* in, std::ostream* out);

}  // namespace platform::runtime
