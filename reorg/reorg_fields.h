// The rebuild skeleton's fields: the working storage that a Reorg's procedures share, in one struct
// that the Reorg owns (reorg/skeleton.h) and keeps to itself. The program state carries the names
// the programs give it (ErrorFlag, the status field, row 1 with ReorgMessage and ProgressBar in
// Progress); beside it stands what the skeleton keeps of the run and of the running step.
//
// Environment is where a run draws row 1, reads its clock and writes its failure lines; the
// programs' executables take the terminal's, tests their own.
//
//   Reorg r("packf70", kPM79BMessage, Environment::terminal());  // a ReorgFields inside
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/extfh.h"
#include "records/file_status.h"
#include "reorg/progress.h"

namespace reorg {

class RebuildFile;

// Where row 1 goes, the clock and the stream for failure lines; injectable for tests.
struct Environment {
  Screen* screen;
  Clock clock;
  std::FILE* err;
  static Environment terminal();  // standard output, the time of day, stderr
};

struct ReorgFields {
  ReorgFields(std::string_view programName, const Progress::Message& message, Environment environment,
              std::size_t outputBound)
      : progress(message, *environment.screen, environment.clock),
        program(programName),
        env(environment),
        outputSetting(outputBound) {}
  ReorgFields(const ReorgFields&) = delete;
  ReorgFields& operator=(const ReorgFields&) = delete;

  // --- the program state ------------------------------------------------------------------------
  char ErrorFlag = ' ';        // "J" once a step has failed; never reset during the run
  records::FileStatus status;  // the status field: that of the last operation
  std::string reason;          // why the last record-file operation failed, "" when it did not
  Progress progress;           // row 1: ReorgMessage, ProgressBar, SavedSeconds

  // --- the run ----------------------------------------------------------------------------------
  std::string program;  // the name that begins each failure line
  Environment env;
  std::vector<RebuildFile*> steps;                        // the files of the steps run so far
  std::vector<platform::files::FileControlBlock*> extra;  // the closing path's other files
  int interruptedBy = 0;      // the signal seen, once it has ended a step
  std::size_t outputSetting;  // the handler's output bound before this run capped it
  bool outputCapped = false;

  // --- the running step -------------------------------------------------------------------------
  RebuildFile* current = nullptr;     // its file
  std::function<std::string()> note;  // added to its failure line
  bool reported = false;              // its failure line is written
};

}  // namespace reorg
