// PM7XB: rebuilds the accounting files FM76.DAT, FM77.DAT, FM78.DAT and FMA1.DAT.
//
// While FM77.DAT is written, each client's last booking number is looked up in FM76.DAT
// (UpdateLastNumber). The counters are not rewritten one by one: they are collected while FM77.DAT is
// written and go into FM76.DAT in one rebuild of it after FM77.DAT's step. When that step fails
// (FM77.DAT then stays as it was, every booking in it), FM76.DAT still gets the counters of the
// clients whose bookings were all handled before the failure; the client at hand and those after it
// keep their counters, since the bookings still to come of that client may hold a higher number.
// After an interrupt no counter is set. The failure line says which. FM78.DAT's three-digit code is
// repaired on the way.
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
  if (!r.KeepsGroups({&kFM76, &kFM77, &kFM78, &kFMA1})) return r.Stop();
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
    r.Fail(fm76.name, "Öffnen zum Ändern", r.status, {}, fm77.name);  // FM76.DAT is rebuilt, FM77.DAT not
    return r.Stop();
  }

  // UpdateLastNumber: records arrive in key order, so the last one seen of a client is its
  // highest-keyed booking. A counter is noted only when the client's FM76 record was read. The
  // bookings of one client come one after the other and FM76.DAT is held, so its record is read
  // once for each run of bookings of a client.
  std::map<Client, BookingNumber> counters;
  std::optional<Client> lastClient, current;
  bool lastFound = false;
  std::size_t bookingsIn = 0, bookingsHandled = 0;
  auto countBooking = [&](records::Bytes) {
    ++bookingsIn;
    return Verdict::Keep;
  };
  auto updateLastNumber = [&](records::Bytes booking) {
    Client client = bytesOf<2>(booking, FibuBookingRecord::ClientCode);
    current = client;
    ++bookingsHandled;
    if (client != lastClient) {
      std::copy(client.begin(), client.end(), fm76.indexedArea.begin());
      fm76.indexed.FCBKeyId = 0;
      FileStatus st = r.Call(files::FH_READ_KEY, fm76.indexed);
      if (!records::isOk(st) && !records::isNoRecord(st)) {
        r.Fail(fm76.name, "Lesen", st);
        return Verdict::Fail;
      }
      lastClient = client;
      lastFound = records::isOk(st);
    }
    if (lastFound) counters[client] = bytesOf<4>(booking, FibuBookingRecord::BookingNumber);
    return Verdict::Keep;
  };
  // After a failure: the counters of the clients whose bookings were all handled (every client
  // once the last booking was), none after an interrupt. Asked by the failure line, which says
  // what FM76.DAT gets, and after the step; once is as good as twice.
  bool allHandled = false;
  auto keepComplete = [&] {
    allHandled = bookingsHandled == bookingsIn && bookingsIn > 0;
    if (r.interrupted()) counters.clear();
    else if (!allHandled && current) counters.erase(*current);
  };
  auto fm76State = [&]() -> std::string {
    keepComplete();
    if (counters.empty()) return "FM76.DAT ist neu aufgebaut, seine Buchungszähler bleiben wie bisher";
    if (allHandled) return "FM76.DAT erhält die Buchungszähler dieses Laufs";
    return "FM76.DAT erhält die Buchungszähler der Mandanten vor " + showKey(*current) +
           ", die der übrigen bleiben wie bisher";
  };
  r.RebuildStep(fm77, [&] { r.InputProcedure(fm77, countBooking); },
                [&] { r.OutputProcedure(fm77, updateLastNumber); }, fm76State);
  if (r.failed()) keepComplete();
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
    r.Regardless([&] {
      r.RebuildStep(fm76, [&] { r.InputProcedure(fm76); },
                    [&] { r.OutputProcedure(fm76, setCounter); },
                    "die Buchungszähler dieses Laufs sind nicht gesetzt, der nächste Lauf setzt sie");
    });
  }
  if (r.failed()) return r.Stop();
  r.Release(fm76);

  r.RebuildStep(fm78, [&] { r.InputProcedure(fm78); },
                [&] { r.OutputProcedure(fm78, RepairDigitCode); });
  plain(fma1);  // its output does nothing once an earlier step failed
  r.Stop();
}

}  // namespace reorg
