// The application programs that menu entries run, as one generic stand-in: it shows in a box what
// the shell handed it (program, entry type, right and its details, window title) and returns.
// For tests a setting can make it leave what real programs leave, per program NAME:
//   entry.NAME.followup1 / entry.NAME.followup2   follow-up programs for the shell
//   entry.NAME.workdir                            WorkDirectory
//   entry.NAME.period_code / entry.NAME.period_text
//   entry.NAME.calls                              service programs it calls itself (U001 U007 ...)
//   entry.box = 0                                 no box (the log still notes the call)
// The library exports one entry point per program id (generated list), each NAME.so a link to it.
#include <cstdint>
#include <sstream>
#include <string>

#include "platform/runtime/call.h"
#include "platform/suite/box.h"
#include "platform/suite/entry.h"
#include "platform/suite/layout.h"
#include "platform/suite/suite.h"
#include "records/cp850.h"
#include "records/requests.h"

namespace platform::suite {

namespace {
UnloadWitness witness{"ENTRY"};
}

int entryProgram(const char* name, int count, std::uint8_t** params) {
  if (count < 1 || !params[0]) return 1;
  std::uint8_t* raw = params[0];
  const auto& L = layoutOf(raw);
  records::Bytes area = areaOf(raw);
  const Settings cfg = Settings::load();
  auto setting = [&](const std::string& key) { return cfg.get("entry." + std::string(name) + "." + key); };

  std::string type(records::text(area, L.SelectedEntryType));
  std::string right(records::text(area, L.ProgramRight));
  std::string details(records::text(area, L.ProgramRightDetails));
  std::string title = trimRight(records::text(area, L.WindowTitle));
  std::string line = "CALL " + std::string(name) + " type=" + type + " right=" + right +
                     " details=" + details + " title=" + records::fromCp850(title);
  logLine(line);

  std::istringstream calls(setting("calls"));
  for (std::string service; calls >> service;) {
    if (service == "U001") {
      auto req = records::codeRequest('V', records::text(area, L.UserId));
      platform::runtime::callProgram("U001", {req.data()});
    } else if (service == "U007") {
      auto req = records::titleRequest(records::text(area, L.SelectedEntryText));
      platform::runtime::callProgram("U007", {req.data()});
    } else {
      platform::runtime::callProgram(service, {raw});
    }
  }
  if (cfg.has("entry." + std::string(name) + ".followup1"))
    records::setText(area, L.FollowUpProgram1, setting("followup1"));
  if (cfg.has("entry." + std::string(name) + ".followup2"))
    records::setText(area, L.FollowUpProgram2, setting("followup2"));
  if (cfg.has("entry." + std::string(name) + ".workdir"))
    records::setText(area, L.WorkDirectory, records::toCp850(setting("workdir")));
  if (cfg.has("entry." + std::string(name) + ".period_code"))
    records::setText(area, L.PeriodCode, setting("period_code"));
  if (cfg.has("entry." + std::string(name) + ".period_text"))
    records::setText(area, L.PeriodText, records::toCp850(setting("period_text")));

  if (cfg.get("entry.box", "1") != "0") {
    // One line of the box: the window title as handed over, then what the program was given.
    std::string lead = title;
    while (!lead.empty() && lead.front() == ' ') lead.erase(0, 1);
    std::string text = lead + " | " + name + " Typ " + type + " Recht " + right + " " + trimRight(details);
    showBox(raw, "BOX-INFO", pad(text, 70));
  }
  return 0;
}

}  // namespace platform::suite
