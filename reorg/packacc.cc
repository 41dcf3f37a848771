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

namespace {

// UpdateLastNumber and what it collects: records arrive in key order, so the last one seen of a
// client is its highest-keyed booking. A counter is noted only when the client's FM76 record was
// read. The bookings of one client come one after the other and FM76.DAT is held, so its record is
// read once for each run of bookings of a client.
class BookingCounters {
 public:
  BookingCounters(Reorg& r, RebuildFile& fm76) : r_(r), fm76_(fm76) {}

  // The input procedure of FM77.DAT's step counts the bookings that go to the sort.
  Verdict countBooking(records::Bytes) {
    ++bookingsIn_;
    return Verdict::Keep;
  }

  // The output procedure of FM77.DAT's step: notes the booking's number as its client's counter.
  Verdict updateLastNumber(records::Bytes booking) {
    Client client = bytesOf<2>(booking, FibuBookingRecord::ClientCode);
    current_ = client;
    ++bookingsHandled_;
    if (client != lastClient_) {
      std::copy(client.begin(), client.end(), fm76_.indexedArea.begin());
      fm76_.indexed.FCBKeyId = 0;
      FileStatus st = r_.Call(files::FH_READ_KEY, fm76_.indexed);
      if (!records::isOk(st) && !records::isNoRecord(st)) {
        r_.Fail(fm76_.name, "Lesen", st);
        return Verdict::Fail;
      }
      lastClient_ = client;
      lastFound_ = records::isOk(st);
    }
    if (lastFound_) counters_[client] = bytesOf<4>(booking, FibuBookingRecord::BookingNumber);
    return Verdict::Keep;
  }

  // After a failure: keeps the counters of the clients whose bookings were all handled (every
  // client once the last booking was), none after an interrupt. Asked by the failure line and
  // after the step; once is as good as twice.
  void keepComplete() {
    allHandled_ = bookingsHandled_ == bookingsIn_ && bookingsIn_ > 0;
    if (r_.interrupted())
      counters_.clear();
    else if (!allHandled_ && current_)
      counters_.erase(*current_);
  }

  // What FM76.DAT gets, for the failure line of FM77.DAT's step.
  std::string fm76State() {
    keepComplete();
    if (counters_.empty()) return "FM76.DAT ist neu aufgebaut, seine Buchungszähler bleiben wie bisher";
    if (allHandled_) return "FM76.DAT erhält die Buchungszähler dieses Laufs";
    return "FM76.DAT erhält die Buchungszähler der Mandanten vor " + showKey(*current_) +
           ", die der übrigen bleiben wie bisher";
  }

  bool empty() const { return counters_.empty(); }

  // The output procedure of FM76.DAT's second rebuild: the client's counter into its control record.
  Verdict setCounter(records::Bytes control) const {
    auto it = counters_.find(bytesOf<2>(control, FibuControlRecord::ClientCode));
    if (it != counters_.end())
      std::copy(it->second.begin(), it->second.end(), control.begin() + FibuControlRecord::LastBookingNumber.offset);
    return Verdict::Keep;
  }

 private:
  Reorg& r_;
  RebuildFile& fm76_;
  std::map<Client, BookingNumber> counters_;
  std::optional<Client> lastClient_, current_;
  bool lastFound_ = false, allHandled_ = false;
  std::size_t bookingsIn_ = 0, bookingsHandled_ = 0;
};

// OpenFM76: the rebuilt file, held from its rebuild, opened for reads by key through FM77.DAT's step.
bool openFm76(Reorg& r, RebuildFile& fm76, const RebuildFile& fm77) {
  fm76.indexed.FCBLockMode = files::LOCK_EXCLUSIVE;
  r.Track(fm76.indexed);
  FileStatus st = r.Call(files::FH_OPEN_I_O, fm76.indexed);
  if (records::isOk(st)) return true;
  r.Fail(fm76.name, "Öffnen zum Ändern", st, {}, fm77.name);  // FM76.DAT is rebuilt, FM77.DAT not
  return false;
}

// FM77.DAT's step, collecting the counters; then CloseFM76.
void rebuildFm77(Reorg& r, RebuildFile& fm76, RebuildFile& fm77, BookingCounters& counters) {
  r.RebuildStep(fm77, [&] { r.InputProcedure(fm77, [&](records::Bytes b) { return counters.countBooking(b); }); },
                [&] { r.OutputProcedure(fm77, [&](records::Bytes b) { return counters.updateLastNumber(b); }); },
                [&] { return counters.fm76State(); });
  if (r.failed()) counters.keepComplete();
  r.Call(files::FH_CLOSE, fm76.indexed);
}

// The counters, in one rebuild of FM76.DAT that replaces it only when complete.
void setCounters(Reorg& r, RebuildFile& fm76, const BookingCounters& counters) {
  if (counters.empty()) return;
  r.Regardless([&] {
    r.RebuildStep(fm76, [&] { r.InputProcedure(fm76); },
                  [&] { r.OutputProcedure(fm76, [&](records::Bytes c) { return counters.setCounter(c); }); },
                  "die Buchungszähler dieses Laufs sind nicht gesetzt, der nächste Lauf setzt sie");
  });
}

}  // namespace

void PM7XB(Reorg& r) {
  RebuildFile fm76(kFM76), fm77(kFM77), fm78(kFM78), fma1(kFMA1);
  if (!r.KeepsGroups({&fm76, &fm77, &fm78, &fma1})) return r.Stop();
  fm76.keepHeld = true;  // from its rebuild until its counters are in
  r.RebuildStep(fm76);
  if (r.failed() || !openFm76(r, fm76, fm77)) return r.Stop();
  BookingCounters counters(r, fm76);
  rebuildFm77(r, fm76, fm77, counters);
  setCounters(r, fm76, counters);
  if (r.failed()) return r.Stop();
  r.Release(fm76);
  r.RebuildStep(fm78, [&] { r.InputProcedure(fm78); }, [&] { r.OutputProcedure(fm78, RepairDigitCode); });
  r.RebuildStep(fma1);  // its output does nothing once an earlier step failed
  r.Stop();
}

}  // namespace reorg
