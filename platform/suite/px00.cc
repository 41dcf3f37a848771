// PX00: the suite's start program. It identifies the user named on the command line (or asks for
// one on the terminal) against FX00.DAT, through the stored key that U001 makes of the id, and
// fills the fields of CommonArea that only outside programs fill: client, level, installation
// type and number, header, today's date, work directory and the function-key map. An unknown
// user leaves UserId blank, and the shell stops.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/runtime/call.h"
#include "platform/suite/layout.h"
#include "platform/suite/open_indexed.h"
#include "platform/suite/suite.h"
#include "records/cp850.h"
#include "records/menu_files.h"
#include "records/requests.h"

namespace {

platform::suite::UnloadWitness witness{"PX00"};

using namespace platform::suite;
using platform::files::EXTFH;

// What the search of FX00.DAT found.
struct Lookup {
  enum { Found, Unknown, OpenFailed, ReadFailed } result = Unknown;
  records::FileStatus status = records::kStatusOk;
};

// Looks for the stored key in every client's users; fills `found` with the user's record. A file
// that cannot be opened or read is told apart from a user that is not in it.
Lookup findUser(const std::string& storedKey, records::UserRecord& found) {
  std::vector<std::uint8_t> keys;
  records::UserRecord area;
  auto fcb = openIndexed("FX00.DAT", area, 12, keys);
  if (!records::isOk(fcb.FCBStatus)) return {Lookup::OpenFailed, fcb.FCBStatus};
  Lookup lookup;
  std::fill(area.bytes.begin(), area.bytes.end(), 0);
  fcb.FCBKeyId = 0;
  fcb.FCBKeyLength = 12;
  EXTFH(platform::files::FH_START_NOT_LESS, fcb);
  // An empty file has no record at or after the lowest key: nobody is known.
  bool reading = records::isOk(fcb.FCBStatus);
  if (!reading && !records::isNoRecord(fcb.FCBStatus)) lookup = {Lookup::ReadFailed, fcb.FCBStatus};
  while (reading) {
    EXTFH(platform::files::FH_READ_NEXT, fcb);
    if (records::isAtEnd(fcb.FCBStatus)) break;
    if (!records::isOk(fcb.FCBStatus)) {
      lookup = {Lookup::ReadFailed, fcb.FCBStatus};
      break;
    }
    if (records::text(area, records::UserRecordLayout::UserKey) == storedKey) {
      found = area;
      lookup.result = Lookup::Found;
      break;
    }
  }
  EXTFH(platform::files::FH_CLOSE, fcb);
  return lookup;
}

std::string askUser() {
  if (!::isatty(0)) return "";
  std::fputs("Benutzer: ", stderr);
  std::string line;
  if (!std::getline(std::cin, line)) return "";
  for (auto& c : line)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return records::toCp850(line);
}

}  // namespace

extern "C" int PX00(int count, std::uint8_t** params) {
  if (count < 1 || !params[0]) return 1;
  // The folder the shell starts in is the installation's data folder.
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd)) ::setenv("TARMIK_SUITE_DATA", cwd, 1);
  const Settings cfg = Settings::load();
  std::uint8_t* raw = params[0];
  // The fields below 1021 lie at the same place in both layouts.
  const auto& T = records::kCommonAreaTarmik;
  records::Bytes head(raw, 1021);

  std::string id = trimRight(records::text(head, T.UserId));
  if (id.empty()) id = trimRight(pad(askUser(), 10));
  records::UserRecord user;
  Lookup lookup;
  if (!id.empty()) {
    auto request = records::codeRequest('V', id);
    platform::runtime::callProgram("U001", {request.data()}, platform::runtime::NotFound::Stop);
    lookup = findUser(std::string(records::text(request, records::CodeRequestLayout::Code)), user);
  }
  if (lookup.result != Lookup::Found) {
    const std::string shown = records::printable(records::ConstBytes(
        reinterpret_cast<const std::uint8_t*>(id.data()), id.size()));
    const std::string status = lookup.status.describe();
    if (lookup.result == Lookup::OpenFailed)
      std::fprintf(stderr, "PX00: FX00.DAT kann nicht geöffnet werden (Status %s).\n", status.c_str());
    else if (lookup.result == Lookup::ReadFailed)
      std::fprintf(stderr, "PX00: FX00.DAT kann nicht gelesen werden (Status %s).\n", status.c_str());
    else if (!id.empty())
      std::fprintf(stderr, "PX00: Benutzer %s ist nicht bekannt.\n", shown.c_str());
    records::fill(head, T.UserId, ' ');
    logLine("CALL PX00 " + std::string(lookup.result == Lookup::Unknown ? "unknown " : "no user file ") + id);
    return 0;
  }
  records::setText(head, T.UserId, id);
  records::copyField(head, T.ClientCode, user, records::UserRecordLayout::ClientCode);
  raw[T.UserLevel.offset] = user.bytes[records::UserRecordLayout::UserLevel.offset];
  setSessionUser(records::fromCp850(id));

  records::setText(head, T.InstallationType, cfg.get("installation_type", "TARMIK"));
  records::setText(head, T.InstallationNumber, cfg.get("installation_number", "00001"));
  records::setText(head, T.HeaderNumber, cfg.get("header_number", "001"));
  records::setText(head, T.HeaderText, records::toCp850(cfg.get("header_text", "Demo-Verein e.V.")));
  records::setText(head, T.MemberVariantSwitch, cfg.get("member_variant", "N"));
  records::setText(head, T.VariantCode, cfg.get("variant", "N"));
  records::setText(head, T.TodayDate, cfg.get("today", todayYYMMDD()));
  records::setText(head, T.WorkDirectory, ::getcwd(cwd, sizeof cwd) ? records::toCp850(cwd) : "");
  // F1 and F10 give help (action 10), F2 to F9 their own numbers.
  for (int key = 1; key <= 10; ++key)
    raw[T.FunctionKeyMap.offset + key - 1] = static_cast<std::uint8_t>(key == 1 || key == 10 ? 10 : key);
  // The fields from 1021 on depend on the layout, now that the installation type is known.
  const auto& L = layoutOf(raw);
  records::Bytes all(raw, L.size);
  records::setText(all, L.RegionCode, cfg.get("region", "   "));
  records::setText(all, L.ProfileCheckValue, cfg.get("profile_check", "20221213"));
  if (!cfg.get("version_text").empty()) records::setText(all, L.VersionText, cfg.get("version_text"));
  logLine("CALL PX00 " + id + " level " + std::string(1, static_cast<char>(raw[T.UserLevel.offset])));
  return 0;
}
