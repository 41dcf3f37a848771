// The rebuild skeleton that the four reorganisation programs share.
//
// A program's main line runs on one Reorg, which ReorgEntry makes for it, and builds one
// RebuildFile per file it rebuilds; then it runs its steps in order:
//
//   void PM79B(Reorg& r) {  // main(): ReorgEntry("packf70", kPM79BMessage, PM79B)
//     RebuildFile fm70(kFM70);
//     r.RebuildStep(fm70);  // the plain step; r.RebuildStep(fm70, input, output) for work of its own
//     r.Stop();
//   }
//
// A Reorg keeps its fields (ReorgFields, reorg/reorg_fields.h: ErrorFlag, the status field, row 1,
// what it knows of the run) to itself: the programs call its procedures and ask failed(), tests
// reach the fields through ReorgPeer (reorg/reorg_peer.h).
//
// A step reads every stored record through the file's data view, sorts on the prime key and writes
// the records into the file opened for output, which replaces the old file only when it is closed
// after the last record. The file stays held exclusively (the handler's holdFile) from the open of
// its data view to the end of the step, or longer where a program keeps it, so no other program
// writes between the read and the replacement. Any failure - a read other than end of file, a
// refused sort operation, a refused write or open, memory that cannot be had, an exception of any
// kind - sets ErrorFlag to "J", abandons the new file so that the old one stays byte for byte as it
// was, and writes one line on stderr: program, file, operation, status with its reason (the
// handler's, platform::files::statusReason) and that the step's file is unchanged. On a terminal
// that line stands on a row of its own below row 1. Nothing changes the exit code: it is always 0.
//
// A program first checks that it may keep the group of each file it rebuilds (KeepsGroups): a file
// built anew must keep it, and only root and the group's members may give it; so a file whose
// group this user is not in is said at once, before any step, and nothing is rebuilt.
//
// SIGINT, SIGTERM and SIGHUP (while ReorgEntry runs the program) abandon the running step in the
// same way, with "interrupted" in its line; no later step runs, and the program then ends through
// the signal, so that its caller sees the usual status of it. Files of the sort that earlier runs
// left behind when they were killed are removed at the start of a run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/extfh.h"
#include "platform/files/keydef.h"
#include "records/field.h"
#include "reorg/progress.h"
#include "reorg/rebuilt_files.h"
#include "reorg/reorg_fields.h"

namespace reorg {

using platform::files::FileControlBlock;
using records::FileStatus;

// The three descriptions of a rebuilt file: the indexed file, its data view and the sort file,
// each with its own control block and record area. The procedures that a step runs receive it.
class RebuildFile {
 public:
  explicit RebuildFile(const FileLayout& layout);
  RebuildFile(const RebuildFile&) = delete;
  RebuildFile& operator=(const RebuildFile&) = delete;

  const FileLayout& layout;
  const std::string name;      // the data file's bare name
  const std::string workName;  // the sort's work file
  platform::files::KeyDefs keys;
  std::vector<std::uint8_t> keyBlock;
  std::vector<std::uint8_t> sortKeyBlock;
  std::vector<std::uint8_t> indexedArea, viewArea, sortArea;
  FileControlBlock indexed, view, sort;

  std::size_t recordLength() const { return layout.recordLength; }

  // The file is regenerated from `source` and never read (packmbr's FM00.DAT from FM01.DAT): its
  // output takes owner, group and mode from `source`, never from what stands at its own name, so
  // that nobody reads the new records who could not read those of the source.
  void RegeneratedFrom(const RebuildFile& source) { indexed.regeneratedFrom = source.name; }

  // Keep the hold past the end of the step, until Reorg::Release (files that later steps depend on).
  bool keepHeld = false;
  // Files that the step opens for reading besides the data view (their page caches need room).
  std::size_t readBeside = 0;

 private:
  friend class Reorg;
  bool held_ = false;  // held exclusively by this run (taken when its data view is opened)
};

// What a procedure's own work says about the record in hand.
enum class Verdict { Keep, Drop, Fail };
using RecordHook = std::function<Verdict(records::Bytes record)>;

class Reorg;

// Program entry: runs `main` on a Reorg for the terminal, closes what is open, exit code 0; after an
// interrupt it ends through that signal instead.
[[noreturn]] void ReorgEntry(std::string_view program, const Progress::Message& message,
                             const std::function<void(Reorg&)>& main);

class Reorg {
 public:
  Reorg(std::string_view program, const Progress::Message& message, Environment env);
  ~Reorg();
  Reorg(const Reorg&) = delete;
  Reorg& operator=(const Reorg&) = delete;

  // Whether this user may give each of `files` that stands the group it gets when it is built anew
  // (its own, or its source's where it is regenerated from another); for the first that he may
  // not, the failure line, naming the group:
  //   packf70: FM70.DAT: die Gruppe root kann nicht behalten werden (der Benutzer gehört ihr nicht an); FM70.DAT bleibt unverändert
  bool KeepsGroups(std::initializer_list<const RebuildFile*> files);

  // One step: sort open, `input`, end of the sort's input, `output`, sort finish; then the file's
  // data view is closed, ending the exclusive hold. An exception out of `input` or `output` fails
  // the step. `note` is added to the step's failure line (what else its failure means; asked when
  // the line is written, "" for none). After an interrupt no step runs. Before the sort begins,
  // the sort and the output build get their shares of memory (ShareMemory).
  void RebuildStep(RebuildFile& f, const std::function<void()>& input,
                   const std::function<void()>& output, std::string_view note = {});
  void RebuildStep(RebuildFile& f, const std::function<void()>& input,
                   const std::function<void()>& output, std::function<std::string()> note);
  // The plain step: the plain input and output procedures.
  void RebuildStep(RebuildFile& f);
  // Runs `step` as though no step had failed before it: for work that must be done all the same
  // (its output procedure runs). ErrorFlag is "J" afterwards when it was before.
  void Regardless(const std::function<void()>& step);

  // The plain procedures; `hook` is the program's own work on each record (between the read and the
  // hand-over to the sort, or between the move and the write).
  void InputProcedure(RebuildFile& f, const RecordHook& hook = {});
  void OutputProcedure(RebuildFile& f, const RecordHook& hook = {});

  // Parts of the input procedure for programs that open differently: hold f and open its data view
  // with lock mode 1 (false after a failure, reported; TryOpenDataView only answers the status, and
  // in `detail` what a "39" means); read `source` to its end into f's sort; hand the record in f's
  // sort area to the sort (false after a failure, reported). A file whose stored records are of
  // another length than f's, empty or not, does not open: "39".
  bool OpenDataView(RebuildFile& f);
  FileStatus TryOpenDataView(RebuildFile& f, std::string* detail = nullptr);
  void ReadIntoSort(RebuildFile& f, FileControlBlock& source, const RecordHook& hook);
  bool HandToSort(RebuildFile& f);

  // Runs a record-file operation and copies its status to the status field.
  FileStatus Call(std::uint16_t operation, FileControlBlock& fcb);
  FileStatus Sort(std::uint16_t operation, FileControlBlock& fcb);

  // Records a failed step: ErrorFlag "J" and, once per step, the line on stderr:
  //   packf70: FM70.DAT: Schreiben fehlgeschlagen (Status 30: kann nicht geschrieben werden (kein Platz mehr auf dem Datenträger)); FM70.DAT bleibt unverändert
  // `operation` names what failed ("Schreiben"), the status is that of the last operation with the
  // reason it failed (a link, no permission, another process's lock: "gesperrt", a full disk),
  // `detail` follows the status after a colon, and the line says that the step's file is
  // unchanged, or `unchanged` where that is the file left alone.
  void Fail(std::string_view file, std::string_view operation, FileStatus status,
            std::string_view detail = {}, std::string_view unchanged = {});
  // ProgressTick; after an interrupt it abandons the step (it throws Interrupted to RebuildStep).
  void ProgressTick();

  // Closes a file opened for output without keeping what was written: the old file stays.
  static void Abandon(FileControlBlock& fcb);
  // Ends a hold kept past its step.
  void Release(RebuildFile& f);
  // The closing path: every file still open is closed (an output abandoned), every sort closed,
  // every hold ended.
  void Stop();
  // Files the closing path must look at besides those of the steps.
  void Track(FileControlBlock& fcb) { fields_.extra.push_back(&fcb); }

  bool failed() const { return fields_.ErrorFlag != ' '; }
  bool interrupted() const { return fields_.interruptedBy != 0; }

 private:
  // The entry runs the start and the closing path; tests reach the fields through ReorgPeer
  // (reorg/reorg_peer.h).
  friend void ReorgEntry(std::string_view, const Progress::Message&, const std::function<void(Reorg&)>&);
  friend class ReorgPeer;

  // --- start and end of the run -----------------------------------------------------------------
  // Clears row 1 and shows the program's message.
  void ShowMessage() { fields_.progress.ShowMessage(); }
  // The closing path of ReorgEntry after `main` ended by an exception outside a step: the line.
  void FailRun(std::string_view what);
  // The signal that interrupted the run, 0 if none; with a line when no step has said so.
  int EndInterrupted();

  // --- the step ---------------------------------------------------------------------------------
  // Memory under a limit: the step shares its room as platform::sort::memoryShare says, counting
  // the files it reads (its data view, and one more where it reads a file beside).
  void ShareMemory(const RebuildFile& f);
  void SortStep(RebuildFile& f, const std::function<void()>& input, const std::function<void()>& output);
  void AbandonStep(RebuildFile& f);
  bool WriteRecord(RebuildFile& f, const RecordHook& hook);
  void CloseOutput(RebuildFile& f);
  std::string describeDuplicate(RebuildFile& f, records::ConstBytes record);

  // The status field and its reason (the handler's, for the file `name`).
  void Note(FileStatus st, std::string_view name);

  // --- failure lines ----------------------------------------------------------------------------
  void FailStep(std::string_view file, std::string_view what);
  void Report(std::string_view file, std::string_view what, std::string_view unchanged);
  void WriteLine(std::string line);

  ReorgFields fields_;  // the skeleton's fields
};

// The visible form of a key for a failure line: the text when every byte is printable, else hex.
std::string showKey(records::ConstBytes key);

// Thrown by ProgressTick after an interrupt; RebuildStep catches it.
struct Interrupted {
  int signal;
};


}  // namespace reorg
