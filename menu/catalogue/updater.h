// PX07, the menu catalogue updater: one MenuUpdate per call.
//
// The shell calls PX07 by name with its CommonArea when the menu file's version stamp differs from
// its version text. A MenuUpdate opens FX00.DAT, FX01.DAT and FX02.DAT, stamps the header record,
// moves the old entries of menu 17, writes the system entries and the catalogues that the
// installation's dispatch chooses, grants rights for every entry that is new, closes the files and
// hands the screen blocks back. A failed open is shown in one box and ends the run.
//
// The object owns what the run shares: one control block and one record area per file (the
// MenuRecord area is never cleared, so entries carry the version stamp of whatever record was last
// read into it), the user table loaded at the first grant, and the run's statuses.
//
//   MenuUpdate update(commonArea, box);
//   update.run();
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "menu/catalogue/catalogue_walker.h"
#include "menu/screen/screen_routines.h"
#include "platform/files/extfh.h"
#include "records/field.h"
#include "records/file_status.h"
#include "records/menu_files.h"
#include "records/requests.h"

namespace menu::catalogue {

// The message of the failed-open box: the screen routines' MessageText (MessageLine, MessageFile,
// MessageOperation, MessageStatus, and one spare byte).
using OpenFailureLayout = menu::MessageTextLayout;
using OpenFailureMessage = menu::MessageTextRecord;

// The updater's screen: it takes over the shell's control block and window values at the start,
// shows the error box of a failed open, and hands both back at the end.
class UpdaterScreen {
 public:
  virtual ~UpdaterScreen() = default;
  // Shows "BOX-FEHLER-OK" with `message` in the screenset that the shell has open. `controlBlock`
  // (400 bytes) and `windowValues` (8 bytes) are the updater's copies; the box may change them.
  virtual void reportError(std::span<std::uint8_t> controlBlock,
                           std::span<std::uint8_t> windowValues,
                           const OpenFailureMessage& message) = 0;
  // The return code that the last screen call left (0 when none was made).
  virtual int returnCode() const { return 0; }
};

// What a run did, for tests and the bench.
struct UpdateStats {
  int entriesWritten = 0;    // FH_WRITE on FX01.DAT that returned "00" (header excluded)
  int entriesRewritten = 0;  // FH_REWRITE of an entry on FX01.DAT
  int rightsWritten = 0;     // FH_WRITE on FX02.DAT that returned "00"
  int userReads = 0;         // operations on FX00.DAT other than open and close
  int codeCalls = 0;         // calls of U001
  int titleCalls = 0;        // calls of UT00S
};

class MenuUpdate : private CatalogueActions {
 public:
  // `commonArea` is the shell's CommonArea (2129 bytes); it and `screen` must outlive the run.
  MenuUpdate(records::Bytes commonArea, UpdaterScreen& screen);
  ~MenuUpdate() override;
  MenuUpdate(const MenuUpdate&) = delete;
  MenuUpdate& operator=(const MenuUpdate&) = delete;

  // The whole run; returns the return code of the last program or screen call.
  int run();

  const UpdateStats& stats() const { return stats_; }
  bool errorFlag() const { return f_.ErrorFlag; }
  const std::vector<std::array<std::uint8_t, 10>>& userTable() const { return f_.UserTable; }

 private:
  // main line
  void startUpdate();
  bool openUpdateFiles();
  void openUpdateError(const char* fileId);
  void stampHeader();
  void updateCatalogue();
  void moveOldEntries();
  void closeMenuFiles();

  // entries and rights
  void writeEntry(const Row& row, const ProgramField& program) override;
  void removeEntry(const Row& row) override;
  void sectionTitle(const Row& row) override;
  void writeEntryForm(Form form, std::uint8_t right);
  void grantNewEntry();
  void loadUserTable();

  void file(std::uint16_t op, platform::files::FileControlBlock& fcb);

  // The updater's own data, at their initial values for every run. The control blocks point into
  // the record areas beside them.
  struct Fields {
    Fields();
    Fields(const Fields&) = delete;
    Fields& operator=(const Fields&) = delete;

    int ReturnCode = 0;     // of the last program or screen call
    bool ErrorFlag = false;  // an open failed and was reported: no catalogue step
    records::FileStatus FileStatus = records::kStatusOk;  // of the last file operation
    std::array<std::uint8_t, 6> RunDate{};                // TodayDate at the start of the run
    // The shell's control block and window values, taken over for the box and handed back.
    std::array<std::uint8_t, 400> DialogControlBlock{};
    std::array<std::uint8_t, 8> WindowValues{};

    records::UserRecord UserArea;
    records::MenuRecord MenuArea;  // never cleared: a field a step does not set keeps its bytes
    records::RightsRecord RightsArea;
    records::SectionTitleRecord TitleArea;
    platform::files::FileControlBlock FX00;  // users, dynamic access
    platform::files::FileControlBlock FX01;  // menu, random access
    platform::files::FileControlBlock FX02;  // rights, random access

    bool UserTablePending = true;  // loaded at the first grant
    std::vector<std::array<std::uint8_t, 10>> UserTable;
  };

  records::Bytes common_;
  UpdaterScreen& screen_;
  Fields f_;
  UpdateStats stats_;
};

// Registers PX07 as a program linked into the executable. Its entry takes the CommonArea by
// reference and shows a failed open through the screen routines of the shell's open screenset.
void registerPx07();

// The linked entry: `params[0]` is the CommonArea. Exposed for the shell's own tests.
int px07Entry(int count, std::uint8_t** params);

}  // namespace menu::catalogue
