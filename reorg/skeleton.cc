/*
 * Each step opens a sort, reads the file's records through its held data view into the sort, then
 * takes them back in key order into the indexed file opened for output, closing it only after the
 * last record. Every record-file call copies its status and the handler's reason into the shared
 * fields. A failure sets ErrorFlag, abandons the new output and writes at most one line per step
 * to the error stream, then redraws row 1. Interrupts are polled at each progress tick and thrown
 * as Interrupted to RebuildStep. ReorgEntry shows row 1, runs the program, calls Stop, and exits 0
 * unless a signal is pending.
 */
#include "reorg/skeleton.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "platform/door/open.h"
#include "platform/door/why.h"
#include "platform/files/file_names.h"
#include "platform/files/memory_settings.h"
#include "platform/runtime/interrupts.h"
#include "platform/sort/extsm.h"
#include "records/text.h"

namespace reorg {

namespace files = platform::files;
using files::EXTFH;
using platform::sort::EXTSM;

namespace {

// The sort file's control block: minimum, maximum and current record length all equal the area's
// size, records go through the sort area, the key comes from the sort key block, and the file
// starts closed.
FileControlBlock sortFile(std::string_view workName, std::span<std::uint8_t> area,
                          const std::uint8_t* keyBlock) {
  FileControlBlock s;
  s.FCBOrganisation = files::ORG_SORT;
  s.FCBAccessMode = files::ACCESS_SEQUENTIAL;
  s.FCBOpenMode = files::OPEN_CLOSED;
  s.FCBNamePointer = workName.data();
  s.FCBNameLength = static_cast<std::uint16_t>(workName.size());
  auto length = static_cast<std::uint16_t>(area.size());
  s.FCBMaxRecordLength = s.FCBRecordLength = s.FCBMinRecordLength = length;
  s.FCBRecordPointer = area.data();
  s.FCBKeyPointer = keyBlock;
  s.FCBKeyId = 0;
  return s;
}

// Any open mode that compares below OPEN_CLOSED counts as open.
bool isOpen(const FileControlBlock& fcb) { return fcb.FCBOpenMode < files::OPEN_CLOSED; }

}  // namespace

// Members initialise in declaration order, so the keys are parsed before the key blocks are built,
// and the areas exist before the control blocks that point into them. The sort key block uses only
// the prime key's length. Every area starts as recordLength spaces.
RebuildFile::RebuildFile(const FileLayout& s)
    : layout(s),
      name(s.name),
      workName(s.workFile),
      keys(keyDefsOf(s)),
      keyBlock(files::buildKeyDefinitionBlock(keys)),
      sortKeyBlock(files::buildSortKeyBlock(files::keyLength(keys.front()))),
      indexedArea(s.recordLength, ' '),
      viewArea(s.recordLength, ' '),
      sortArea(s.recordLength, ' '),
      indexed(files::indexedFile(name, indexedArea, keyBlock.data(), s.accessMode)),
      view(files::dataView(name, viewArea)),
      sort(sortFile(workName, sortArea, sortKeyBlock.data())) {}

// One static screen on stdout, shared by every call.
Environment Environment::terminal() {
  static TerminalScreen screen(stdout);
  return {&screen, timeOfDay, stderr};
}

// The handler's output bound is read before any step caps it, so the destructor can put it back.
Reorg::Reorg(std::string_view program, const Progress::Message& message, Environment env)
    : fields_(program, message, env, files::outputBudget()) {}

// Puts the output bound back only when a step changed it.
Reorg::~Reorg() {
  platform::sort::setMemoryCap(0);
  if (fields_.outputCapped) files::setOutputBudget(fields_.outputSetting);
}

void Reorg::ShareMemory(const RebuildFile& f) {
  // The room is shared among 1 + readBeside readers: the data view and each file read beside it.
  std::size_t share = platform::sort::memoryShare(platform::sort::memoryRoom(), 1 + f.readBeside);
  platform::sort::setMemoryCap(share);
  // The bound is only ever lowered. With a setting of 800 and a share of 300 it becomes 300; with
  // a share of 900 it stays 800.
  std::size_t output = std::min(fields_.outputSetting, share);
  if (output != files::outputBudget()) {
    files::setOutputBudget(output);
    fields_.outputCapped = true;
  }
}

FileStatus Reorg::Call(std::uint16_t operation, FileControlBlock& fcb) {
  EXTFH(operation, fcb);
  Note(fcb.FCBStatus, fcb.name());
  return fields_.status;
}

void Reorg::Note(FileStatus st, std::string_view name) {
  fields_.status = st;
  // The reason is empty after a success, so Fail adds no reason that is out of date.
  fields_.reason = records::isOk(st) ? std::string() : files::statusReason(st, name);
}

FileStatus Reorg::Sort(std::uint16_t operation, FileControlBlock& fcb) {
  EXTSM(operation, fcb);
  fields_.status = fcb.FCBStatus;
  // Sort statuses carry no handler reason; clearing it keeps a reason left over from a record-file
  // call out of the sort's failure line.
  fields_.reason.clear();
  return fields_.status;
}

bool Reorg::KeepsGroups(std::initializer_list<const RebuildFile*> files) {
  for (const RebuildFile* f : files) {
    // A regenerated file gets its source's group; whatever stands at its own name does not count.
    const std::string& groupFrom = f->indexed.regeneratedFrom.empty() ? f->name : f->indexed.regeneratedFrom;
    struct stat st {};
    std::string path = files::resolveFileName(groupFrom);
    // A file that cannot be looked at, or that is not a regular file, has no group to keep and is
    // passed over.
    if (platform::door::lookAt(path, st) != platform::door::Why::None || !S_ISREG(st.st_mode)) continue;
    if (platform::door::mayGiveGroup(st.st_gid)) continue;
    FailStep(f->name, "die Gruppe " + platform::door::groupName(st.st_gid) + " kann nicht behalten werden (der Benutzer gehört ihr nicht an)");
    // It stops at the first file that fails, so only one line is written.
    return false;
  }
  return true;
}

void Reorg::Fail(std::string_view file, std::string_view operation, FileStatus st,
                 std::string_view detail, std::string_view unchanged) {
  // The noted reason is used only while the given status still equals the status field. A status
  // that the caller supplies itself, such as the record-length mismatch, therefore gets no reason.
  std::string reason = st == fields_.status ? fields_.reason : std::string();
  std::string what = std::string(operation) + " fehlgeschlagen (Status " + st.describe() +
                     (reason.empty() ? "" : ": " + reason) + ")";
  if (!detail.empty()) what += ": " + std::string(detail);
  // The unchanged file is the explicit one if given, else the running step's file, else the
  // failing file.
  std::string stepFile = !unchanged.empty() ? std::string(unchanged)
                         : fields_.current ? fields_.current->name
                                           : std::string(file);
  Report(file, what, stepFile);
}

void Reorg::FailStep(std::string_view file, std::string_view what) { Report(file, what, file); }

void Reorg::Report(std::string_view file, std::string_view what, std::string_view unchanged) {
  // ErrorFlag is set on every report, but the line is written once per step, because RebuildStep
  // resets reported.
  fields_.ErrorFlag = 'J';
  if (fields_.reported) return;
  fields_.reported = true;
  std::string line = fields_.program + ": " + std::string(file) + ": " + std::string(what) + "; " +
                     std::string(unchanged) + " bleibt unverändert";
  // The note is asked for only when the line is written, so it can describe the state at the
  // moment of failure.
  if (fields_.note) {
    std::string note = fields_.note();
    if (!note.empty()) line += "; " + note;
  }
  WriteLine(line + "\n");
}

// This line ignores reported and is always written.
void Reorg::FailRun(std::string_view what) {
  fields_.ErrorFlag = 'J';
  WriteLine(fields_.program + ": " + std::string(what) + "\n");
}

// The line stands on a row of its own below row 1 where stderr shows on the same terminal: the
// screen keeps the cursor there between its drawings.
void Reorg::WriteLine(std::string line) {
  std::fwrite(line.data(), 1, line.size(), fields_.env.err);
  std::fflush(fields_.env.err);
  fields_.progress.Redraw();
}

void Reorg::ProgressTick() {
  // Polled on each tick, so once per record read or returned.
  if (int signal = platform::runtime::pendingInterrupt()) throw Interrupted{signal};
  fields_.progress.Tick();
}

void Reorg::AbandonStep(RebuildFile& f) {
  // As at any failure: the new file is dropped, the sort and its work files given up.
  Abandon(f.indexed);
  if (isOpen(f.view)) EXTFH(files::FH_CLOSE, f.view);
  if (isOpen(f.sort)) EXTSM(platform::sort::SM_CLOSE, f.sort);
}

void Reorg::RebuildStep(RebuildFile& f, const std::function<void()>& input,
                        const std::function<void()>& output, std::string_view note) {
  // The lambda keeps its own copy of the note rather than the view.
  std::string text(note);
  RebuildStep(f, input, output, [text] { return text; });
}

void Reorg::RebuildStep(RebuildFile& f) {
  RebuildStep(f, [this, &f] { InputProcedure(f); }, [this, &f] { OutputProcedure(f); });
}

void Reorg::RebuildStep(RebuildFile& f, const std::function<void()>& input,
                        const std::function<void()>& output, std::function<std::string()> note) {
  // Once a step has been interrupted, every later step returns here without doing anything.
  if (interrupted()) return;
  fields_.current = &f;
  fields_.reported = false;
  fields_.note = std::move(note);
  ShareMemory(f);
  std::vector<RebuildFile*>& steps = fields_.steps;
  // A file that runs in several steps is listed only once for Stop.
  if (std::find(steps.begin(), steps.end(), &f) == steps.end()) steps.push_back(&f);

  try {
    // A signal that arrives before the step abandons it before the sort opens.
    if (int signal = platform::runtime::pendingInterrupt()) throw Interrupted{signal};
    SortStep(f, input, output);
  } catch (const Interrupted& i) {
    AbandonStep(f);
    fields_.interruptedBy = i.signal;
    FailStep(f.name, platform::runtime::interruptedText(i.signal));
  } catch (const std::bad_alloc&) {
    AbandonStep(f);
    FailStep(f.name, "nicht genug Speicher");
  } catch (const std::exception& e) {
    AbandonStep(f);
    FailStep(f.name, std::string("Fehler: ") + e.what());
  }
  // On the normal path the view is still open here only if the input procedure left it open.
  if (isOpen(f.view)) Call(files::FH_CLOSE, f.view);
  if (!f.keepHeld) Release(f);
  fields_.current = nullptr;
  fields_.note = nullptr;
}

// The sort of one step around its input and output procedures.
void Reorg::SortStep(RebuildFile& f, const std::function<void()>& input, const std::function<void()>& output) {
  // These are set afresh for every step, so the sort keys on the prime-key block with no collating
  // table.
  f.sort.FCBKeyId = 0;
  f.sort.FCBKeyPointer = f.sortKeyBlock.data();
  f.sort.FCBCollatingPointer = nullptr;
  // If the sort does not open, neither procedure runs.
  if (!records::isOk(Sort(platform::sort::SM_OPEN, f.sort))) {
    Fail(f.workName, "Beginn der Sortierung", fields_.status, platform::sort::failureText(f.sort));
    return;
  }
  input();
  if (!records::isOk(Sort(platform::sort::SM_END_INPUT, f.sort)))
    Fail(f.name, "Sortieren", fields_.status, platform::sort::failureText(f.sort));
  // Output still runs after a failed end of input; the plain OutputProcedure then returns at once
  // because failed() is true.
  output();
  // CloseOutput has already finished the sort on the normal path, so this only catches a sort left
  // open.
  if (isOpen(f.sort)) Sort(platform::sort::SM_FINISH, f.sort);
}

void Reorg::Regardless(const std::function<void()>& step) {
  // If ErrorFlag was "J" before, it is "J" again afterwards. If it was blank, the step's own
  // outcome stands.
  char flag = fields_.ErrorFlag;
  fields_.ErrorFlag = ' ';
  step();
  if (flag != ' ') fields_.ErrorFlag = flag;
}

int Reorg::EndInterrupted() {
  int signal = platform::runtime::pendingInterrupt();
  if (signal == 0) return 0;
  // A line is written only if no step has already reported the interrupt.
  if (!fields_.interruptedBy) {
    fields_.interruptedBy = signal;
    FailRun("nach dem letzten Schritt " + platform::runtime::interruptedText(signal));
  }
  return signal;
}

FileStatus Reorg::TryOpenDataView(RebuildFile& f, std::string* detail) {
  // The hold is taken once and kept across repeated opens of the view.
  if (!f.held_) {
    Note(files::holdFile(f.name), f.name);
    if (!records::isOk(fields_.status)) return fields_.status;
    f.held_ = true;
  }
  f.view.FCBLockMode = files::LOCK_EXCLUSIVE;
  FileStatus st = Call(files::FH_OPEN_INPUT, f.view);
  if (records::isOk(st) || st == records::kStatusAttributesDiffer) {
    // A view reads shorter records too; a file of another record length is not this file,
    // whether or not it holds records.
    files::StoredAttributes stored;
    // A record length of 300 stored in FR52.DAT, which should be 310, turns even a clean open into
    // "39", with the detail "Satzlänge 300 statt 310". If the stored attributes cannot be read,
    // the open's own status stands.
    if (records::isOk(files::readStoredAttributes(f.name, stored)) &&
        stored.recordLength != f.recordLength()) {
      st = records::kStatusAttributesDiffer;
      if (detail)
        *detail = "Satzlänge " + std::to_string(stored.recordLength) + " statt " +
                  std::to_string(f.recordLength());
    }
  }
  if (records::isOk(st)) return st;
  EXTFH(files::FH_CLOSE, f.view);  // the reason stays the open's
  // The status field takes the answer, so Fail matches it and keeps the reason noted at the open.
  fields_.status = st;
  return st;
}

bool Reorg::OpenDataView(RebuildFile& f) {
  std::string detail;
  FileStatus st = TryOpenDataView(f, &detail);
  if (records::isOk(st)) return true;
  Fail(f.name, "Öffnen", st, detail);
  return false;
}

void Reorg::Release(RebuildFile& f) {
  if (!f.held_) return;
  files::releaseFile(f.name);
  f.held_ = false;
}

void Reorg::InputProcedure(RebuildFile& f, const RecordHook& hook) {
  if (!OpenDataView(f)) return;
  ReadIntoSort(f, f.view, hook);
  Call(files::FH_CLOSE, f.view);
}

void Reorg::ReadIntoSort(RebuildFile& f, FileControlBlock& source, const RecordHook& hook) {
  const std::size_t r = f.recordLength();
  for (;;) {
    ProgressTick();
    FileStatus st = Call(files::FH_READ_NEXT, source);
    if (records::isAtEnd(st)) return;
    // Any status whose first character is '0' counts as a record read.
    if (st.first != '0') {
      Fail(source.name(), "Lesen", st);
      return;
    }
    // Each record's length is checked too, because a view also reads shorter records.
    if (source.FCBRecordLength != r) {  // a file of another record length is not this file
      Fail(source.name(), "Lesen", records::kStatusAttributesDiffer,
           "Satzlänge " + std::to_string(source.FCBRecordLength) + " statt " + std::to_string(r));
      return;
    }
    std::copy_n(source.FCBRecordPointer, r, f.sortArea.begin());
    if (hook) {
      Verdict v = hook(f.sortArea);
      // Drop skips the record. Fail ends the read without a line from here.
      if (v == Verdict::Drop) continue;
      if (v == Verdict::Fail) return;
    }
    if (!HandToSort(f)) return;
  }
}

bool Reorg::HandToSort(RebuildFile& f) {
  // The record length is set again on every hand-over.
  f.sort.FCBRecordLength = static_cast<std::uint16_t>(f.recordLength());
  if (records::isOk(Sort(platform::sort::SM_RELEASE, f.sort))) return true;
  Fail(f.name, "Übergabe an die Sortierung", fields_.status, platform::sort::failureText(f.sort));
  return false;
}

void Reorg::OutputProcedure(RebuildFile& f, const RecordHook& hook) {
  // After any earlier failure no new file is started, so the old one stays.
  if (failed()) return;
  f.indexed.FCBLockMode = f.layout.lockMode;
  if (!records::isOk(Call(files::FH_OPEN_OUTPUT, f.indexed))) {
    // The open's status is saved before Abandon, so the line reports it.
    FileStatus st = fields_.status;
    Abandon(f.indexed);
    Fail(f.name, "Neuanlegen", st);
    return;
  }
  for (;;) {
    ProgressTick();
    FileStatus st = Sort(platform::sort::SM_RETURN, f.sort);
    if (records::isAtEnd(st)) {
      CloseOutput(f);
      return;
    }
    if (st.first != '0') {
      Abandon(f.indexed);
      Fail(f.name, "Rückgabe aus der Sortierung", st, platform::sort::failureText(f.sort));
      return;
    }
    if (!WriteRecord(f, hook)) return;
  }
}

// The record in the sort's area into the new file, with the program's work on it; false when the
// step ends here (the new file abandoned).
bool Reorg::WriteRecord(RebuildFile& f, const RecordHook& hook) {
  std::copy_n(f.sortArea.begin(), f.recordLength(), f.indexedArea.begin());
  if (hook) {
    Verdict v = hook(f.indexedArea);
    if (v == Verdict::Drop) return true;
    if (v == Verdict::Fail) {
      Abandon(f.indexed);
      // The hook's Fail abandons the new file and sets the flag, but writes no line here.
      fields_.ErrorFlag = 'J';
      return false;
    }
  }
  FileStatus w = Call(files::FH_WRITE, f.indexed);
  if (records::isOk(w)) return true;
  Abandon(f.indexed);
  std::string detail;
  // A duplicate key also names which stored record it collides with.
  if (w == records::kStatusDuplicate) detail = describeDuplicate(f, f.indexedArea);
  Fail(f.name, "Schreiben", w, detail);
  return false;
}

// Every record is out: the sort gives its memory back before the close builds the indexes. Only
// this close replaces the old file. A duplicate key that the close finds (beyond the handler's
// output bound) leaves the later record of the two in the record area.
void Reorg::CloseOutput(RebuildFile& f) {
  Sort(platform::sort::SM_FINISH, f.sort);
  if (records::isOk(Call(files::FH_CLOSE, f.indexed))) return;
  // The close's status is saved before Abandon runs.
  FileStatus closeStatus = fields_.status;
  Abandon(f.indexed);
  std::string detail;
  if (closeStatus == records::kStatusDuplicate) detail = describeDuplicate(f, f.indexedArea);
  Fail(f.name, "Schließen", closeStatus, detail);
}

void Reorg::Abandon(FileControlBlock& fcb) {
  if (!isOpen(fcb)) return;
  // Output is abandoned so the old file stays; any other open mode is simply closed.
  if (fcb.FCBOpenMode == files::OPEN_OUTPUT) {
    fcb.abandon();  // the old file stays as it was
    return;
  }
  EXTFH(files::FH_CLOSE, fcb);
}

std::string Reorg::describeDuplicate(RebuildFile& f, records::ConstBytes record) {
  // The other record is among the stored ones: scan the (unchanged) file for the first record
  // that shares a key with this one.
  std::vector<std::vector<std::uint8_t>> wanted;
  for (const auto& k : f.keys) wanted.push_back(files::extractKey(record, k));

  std::vector<std::uint8_t> area(f.recordLength());
  FileControlBlock scan = files::dataView(f.name, area);
  scan.FCBLockMode = files::LOCK_SHARED;
  EXTFH(files::FH_OPEN_INPUT, scan);
  std::string found;
  bool skippedSelf = false;
  // Scans until a match is found or a read fails, which includes reaching end of file.
  while (found.empty() && records::isOk(scan.FCBStatus)) {
    EXTFH(files::FH_READ_NEXT, scan);
    if (!records::isOk(scan.FCBStatus)) break;
    // The first stored record that is byte for byte equal to this one is taken as itself and
    // skipped once; a second equal copy counts as the other record.
    if (std::equal(area.begin(), area.end(), record.begin()) && !skippedSelf) {
      skippedSelf = true;
      continue;
    }
    // Keys are checked in order, so a prime-key match is named first, else the lowest alternate
    // key: k = 2 gives "Alternativschlüssel 2".
    for (std::size_t k = 0; k < f.keys.size(); ++k) {
      if (files::extractKey(area, f.keys[k]) != wanted[k]) continue;
      auto prime = files::extractKey(area, f.keys.front());
      found = "die Sätze mit den Primärschlüsseln " + showKey(wanted.front()) + " und " + showKey(prime) +
              " haben denselben " +
              (k == 0 ? std::string("Primärschlüssel") : "Alternativschlüssel " + std::to_string(k));
      break;
    }
  }
  EXTFH(files::FH_CLOSE, scan);
  // When no stored record shares a key, only this record's prime key is named.
  if (found.empty()) found = "Primärschlüssel " + showKey(wanted.front());
  return found;
}

std::string showKey(records::ConstBytes key) {
  // Bytes 0x20 to 0x7E are printable ASCII and give quoted text; any other byte gives the X'…' hex
  // form.
  bool text = std::all_of(key.begin(), key.end(), [](std::uint8_t b) { return b >= 0x20 && b < 0x7F; });
  if (text) return "\"" + std::string(key.begin(), key.end()) + "\"";
  return "X'" + records::hexText(key) + "'";
}

void Reorg::Stop() {
  // Every file's output is abandoned, its view and sort closed, and its hold ended. The lists are
  // cleared, so calling Stop again, once from the program and once from ReorgEntry, finds nothing
  // more to do.
  for (RebuildFile* f : fields_.steps) {
    Abandon(f->indexed);
    if (isOpen(f->view)) EXTFH(files::FH_CLOSE, f->view);
    if (isOpen(f->sort)) EXTSM(platform::sort::SM_CLOSE, f->sort);
    Release(*f);
  }
  for (FileControlBlock* fcb : fields_.extra) Abandon(*fcb);
  fields_.steps.clear();
  fields_.extra.clear();
}

void ReorgEntry(std::string_view program, const Progress::Message& message,
                const std::function<void(Reorg&)>& main) {
  // Signals are caught before the Reorg exists, so every step can see them.
  platform::runtime::catchInterrupts();
  Environment env = Environment::terminal();
  int signal = 0;
  {
    // The Reorg lives in an inner block, so its destructor restores the memory cap and output
    // bound before the process ends.
    Reorg r(program, message, env);
    // Row 1 first: what is told from now on (a work folder named by nobody, a refused memory
    // setting) stands below it.
    r.ShowMessage();
    platform::sort::memoryBudget();  // a refused setting is told now, not in the middle of a step
    try {
      // Exceptions escaping outside a step get the run's line; steps catch their own.
      main(r);
    } catch (const std::bad_alloc&) {
      r.FailRun("nicht genug Speicher");
    } catch (const std::exception& e) {
      r.FailRun(std::string("Fehler: ") + e.what());
    }
    r.Stop();
    signal = r.EndInterrupted();
  }
  // End as the signal would have ended the run, so the caller sees its usual status.
  if (signal != 0) platform::runtime::endThroughSignal(signal);
  std::fflush(stdout);
  std::fflush(stderr);
  // The exit code is 0 whether or not a step failed; failures show only on stderr.
  std::exit(0);
}

}  // namespace reorg
