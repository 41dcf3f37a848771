// U000: help and information. HelpRequest "1" asks for help on the program in CurrentProgram,
// "I" for information on a menu entry (CurrentProgram and HelpText); the stand-in shows what it
// was asked in a box.
#include <cstdint>
#include <string>

#include "platform/suite/box.h"
#include "platform/suite/layout.h"
#include "platform/suite/suite.h"
#include "records/cp850.h"

namespace {
platform::suite::UnloadWitness witness{"U000"};
}

extern "C" int U000(int count, std::uint8_t** params) {
  using namespace platform::suite;
  if (count < 1 || !params[0]) return 1;
  const auto& L = layoutOf(params[0]);
  records::Bytes area = areaOf(params[0]);
  std::string request(records::text(area, L.HelpRequest));
  std::string program(records::text(area, L.CurrentProgram));
  std::string text;
  if (request == "I")
    text = pad("Information zu " + trimRight(program) + ": " + trimRight(records::text(area, L.HelpText)), 70);
  else
    text = pad("Hilfe zu " + trimRight(program) + ": F1/F10 Hilfe, F2 Info, F3 Sperre, Esc zur" +
                   records::toCp850("ü") + "ck", 70);
  logLine("CALL U000 " + request + " " + trimRight(program) + " " + records::fromCp850(trimRight(records::text(area, L.HelpText))));
  if (Settings::load().get("entry.box", "1") != "0") showBox(params[0], "BOX-INFO", text);
  return 0;
}
