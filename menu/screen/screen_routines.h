// The screen and message routines of the menu programs: the only way the shell (and the
// catalogue updater) reach the screen.
//
// One ScreenRoutines instance owns the two blocks exchanged with the screen run time DSGRUN
// (records/screen_blocks.h), the message of the next box (MessageText), the action code of the
// last screen event and the caption table. It reads the CommonArea fields it needs (installation
// type, client code, header, right, function-key map, presets, version text, entry text) from the
// caller's CommonArea, which it never writes. Every DSGRUN and U000 result goes into the caller's
// return code. A failure reported by DSGRUN ends the run after a short report on the console.
//
// The same sources serve the shell build `tarmik` (48938-byte data block, 2129-byte CommonArea)
// and the older build `gravil` (48868 / 2112 bytes), chosen by the build's layouts at run time
// (the screen run time must be registered for the same data block, platform/screen/dsgrun.h).
//
//   ScreenRoutines screen(commonArea, records::kTarmikLayouts, returnCode);
//   screen.InitDialogControl(); screen.InitDialogData();
//   screen.StartScreenset(); screen.RunProcedure();           // opens "MPX01"
//   screen.setMessageLine(u8"Wollen Sie das System verlassen?");
//   screen.BoxQuestion();
//   if (screen.boxAnswer() == 'J') ...
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "records/build_layouts.h"
#include "records/common_area.h"
#include "records/field.h"
#include "records/file_status.h"
#include "records/screen_blocks.h"

namespace menu {

// MessageText (82 bytes), the text of the next box.
using MessageTextLayout = records::BoxTextLayout;
using MessageTextRecord = records::Record<MessageTextLayout>;

class ScreenRoutines {
 public:
  // `commonArea` is the caller's CommonArea in the layout of `build`; `returnCode` the caller's
  // return code, which DSGRUN and U000 calls set. Both must outlive the instance.
  ScreenRoutines(records::Bytes commonArea, const records::BuildLayouts& build, std::int32_t& returnCode,
                 std::string_view programId = "PX01", std::string_view revision = "013");

  // --- the routines ------------------------------------------------------------------------------
  void InitDialogControl();  // every field of DialogControlBlock by kind
  void InitDialogData();     // every field of DialogDataBlock to its initial value, then the presets
  void StartScreenset();     // DialogCommand "N", then SetScreenset
  void QuitScreenset();      // DialogCommand "Q" and the end call; examines nothing
  void RunProcedure();       // runs DialogProcedure with MessageText as BoxText
  void BoxQuestion();        // "BOX-FRAGE": boxAnswer() 'J' is yes
  void BoxErrorOk();         // "BOX-FEHLER-OK"
  void BoxErrorRc();         // "BOX-FEHLER-RC": boxAnswer() 'C' is cancel
  void BoxInformation();     // "BOX-INFO"
  void BoxWarning();         // "BOX-WARNUNG"
  void ReportError();        // the same as BoxErrorOk
  void ShowMenu();           // fills the menu window, runs "NEUSTART"
  void CallHelp();           // U000 with CommonArea, then unloaded

  // --- what a caller fills before a routine and reads after it -----------------------------------
  // DialogDataBlock (layout().kSize bytes): the window's fields, both ways.
  records::Bytes data() { return f_.DialogDataBlock; }
  records::ConstBytes data() const { return f_.DialogDataBlock; }
  const records::DialogDataLayout& layout() const { return *layout_; }
  // DialogControlBlock (400 bytes): the shell saves it before a program call and puts it back.
  records::Bytes control() { return f_.DialogControlBlock; }
  records::ConstBytes control() const { return f_.DialogControlBlock; }
  void setProcedure(std::string_view name);  // DialogProcedure, blank-padded

  // MessageText, the text of the next box; every successful procedure call leaves it blank.
  void setMessageLine(std::u8string_view utf8);     // MessageLine from UTF-8 (cp850 at run time)
  void setMessageLineCp850(std::string_view text);  // MessageLine, its bytes as they are
  void setMessageFile(std::string_view id);         // "FX00 " or a program name
  void setMessageOperation(std::string_view op);    // "OPEN", "REWR"
  void setMessageStatus(records::FileStatus status);
  void setMessage(const MessageTextRecord& message);  // all of it at once
  void clearMessage();
  const MessageTextRecord& message() const { return f_.MessageText; }

  // CaptionTable: ten captions of 6 characters, entry k (1..10) at captionField(k). Entry 10 is
  // "Hilfe" and never changes; setCaptions puts the menu loop's captions from entry 1 on.
  static constexpr records::Field captionField(std::size_t k) { return {(k - 1) * 6, 6}; }
  void setCaptions(records::ConstBytes captions);
  // MenuDate: the shell's copy of TodayDate, YYMMDD; ShowMenu shows it as DD.MM.YY.
  void setMenuDate(records::ConstBytes yymmdd);

  std::uint8_t actionCode() const { return f_.ActionCode; }  // the last event, after MapKey
  std::uint8_t boxAnswer() const;                              // BoxAnswer
  std::uint16_t dialogError() const;

 private:
  // The steps of the routines above.
  void SetScreenset();  // constants 76 and 2, "MPX01", HeaderField
  void CallDSGRUN();    // the call, the failure test and report, the event translation
  void MapKey();        // ActionCode (the event) -> the action of FunctionKeyMap
  void ShowBox();       // RunProcedure, then MessageText blank

  // The routines' own fields.
  struct Fields {
    explicit Fields(std::size_t dataSize);
    records::DialogControlBlock DialogControlBlock;
    std::vector<std::uint8_t> DialogDataBlock;
    MessageTextRecord MessageText;
    std::uint8_t ActionCode = 0;
    std::array<std::uint8_t, 60> CaptionTable;
    std::array<std::uint8_t, 6> MenuDate;
  };

  Fields f_;
  records::Bytes common_area_;
  const records::CommonAreaLayout* common_;
  const records::DialogDataLayout* layout_;
  std::int32_t& return_code_;
  std::array<std::uint8_t, 4> program_id_;
  std::array<std::uint8_t, 3> revision_;
};

}  // namespace menu
