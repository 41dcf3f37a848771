// PM7XB: rebuilds the accounting files FM76.DAT, FM77.DAT, FM78.DAT and FMA1.DAT.
//
// While FM77.DAT is written, each client's last booking number is looked up in FM76.DAT
// (UpdateLastNumber). The counters are not rewritten one by one: they are collected while FM77.DAT is
// written and go into FM76.DAT in one rebuild of it, committed only after FM77.DAT's rebuild was, so
// a failed FM77 step leaves both files as they were. FM78.DAT's three-digit code is repaired on the
// way.
#include <map>
#include <optional>

#include "records/cp850.h"
#include "reorg/programs.h"

namespace reorg {

const Progress::Message kPM7XBMessage =
    records::cp850Field<60>(u8"Die FiBu-Dateien werden reorganisiert - bitte warten!");

namespace {

namespace files = platform::files;

using Client = std::array<std::uint8_t, 2>;
using BookingNumber = std::array<std::uint8_t, 4>;

template <std::size_t N>
std::array<std::uint8_t, N> bytesOf(records::ConstBytes rec, records::Field f) {
  std::array<std::uint8_t, N> out;
  std::copy_n(rec.begin() + static_cast<std::ptrdiff_t>(f.offset), N, out.begin());
  return out;
}

// "000" in place of a code that is not three digits.
Verdict RepairDigitCode(records::Bytes rec) {
  if (!records::isNumericDigits(rec, FM78Record::DigitCode))
    records::setText(rec, FM78Record::DigitCode, "000");
  return Verdict::Keep;
}

}  // namespace

void PM7XB(Reorg& r) {
  RebuildFile fm76(kFM76), fm77(kFM77), fm78(kFM78), fma1(kFMA1);
  auto plain = [&r](RebuildFile& f) {
    r.RebuildStep(f, [&] { r.InputProcedure(f); }, [&] { r.OutputProcedure(f); });
  };

  fm76.keepHeld = true;  // from its rebuild until its counters are in
  plain(fm76);
  if (r.failed()) return r.Stop();

  // OpenFM76: the rebuilt file, for reads by key through the FM77 step.
  fm76.indexed.FCBLockMode = files::LOCK_EXCLUSIVE;
  r.Track(fm76.indexed);
  if (!records::isOk(r.Call(files::FH_OPEN_I_O, fm76.indexed))) {
    r.Fail(fm76.name, "open i-o", r.status, {}, fm77.name);  // FM76.DAT is rebuilt, FM77.DAT not
    return r.Stop();
  }

  // UpdateLastNumber: records arrive in key order, so the last one seen of a client is its
  // highest-keyed booking. A counter is noted only when the client's FM76 record was read. The
  // bookings of one client come one after the other and FM76.DAT is held, so its record is read
  // once for each run of bookings of a client.
  std::map<Client, BookingNumber> counters;
  std::optional<Client> lastClient;
  bool lastFound = false;
  auto updateLastNumber = [&](records::Bytes booking) {
    Client client = bytesOf<2>(booking, FibuBookingRecord::ClientCode);
    if (client != lastClient) {
      std::copy(client.begin(), client.end(), fm76.indexedArea.begin());
      fm76.indexed.FCBKeyId = 0;
      FileStatus st = r.Call(files::FH_READ_KEY, fm76.indexed);
      if (!records::isOk(st) && !records::isNoRecord(st)) {
        r.Fail(fm76.name, "read", st);
        return Verdict::Fail;
      }
      lastClient = client;
      lastFound = records::isOk(st);
    }
    if (lastFound) counters[client] = bytesOf<4>(booking, FibuBookingRecord::BookingNumber);
    return Verdict::Keep;
  };
  r.RebuildStep(fm77, [&] { r.InputProcedure(fm77); },
                [&] { r.OutputProcedure(fm77, updateLastNumber); });
  if (r.failed()) return r.Stop();  // FM76.DAT as its own step left it; no counter written
  r.Call(files::FH_CLOSE, fm76.indexed);  // CloseFM76

  // The counters, in one rebuild of FM76.DAT that replaces it only when complete.
  if (!counters.empty()) {
    auto setCounter = [&](records::Bytes control) {
      auto it = counters.find(bytesOf<2>(control, FibuControlRecord::ClientCode));
      if (it != counters.end())
        std::copy(it->second.begin(), it->second.end(),
                  control.begin() + FibuControlRecord::LastBookingNumber.offset);
      return Verdict::Keep;
    };
    r.RebuildStep(fm76, [&] { r.InputProcedure(fm76); },
                  [&] { r.OutputProcedure(fm76, setCounter); },
                  "the booking counters of this run were not set; the next run sets them");
    if (r.failed()) return r.Stop();
  }
  r.Release(fm76);

  r.RebuildStep(fm78, [&] { r.InputProcedure(fm78); },
                [&] { r.OutputProcedure(fm78, RepairDigitCode); });
  plain(fma1);  // its output does nothing once an earlier step failed
  r.Stop();
}

}  // namespace reorg
