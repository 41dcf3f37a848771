// Records between the preview host and the print engine: the option block PreviewOptions, the
// WM_COPYDATA record PreviewCopyData, the job-dialog parameter block JobDialogParams.
//
// All integers are little-endian, all texts zero-terminated. Records are byte arrays read and
// written through the accessors below, never cast to structs.
//
// PreviewCopyData arrives as the data of a WM_COPYDATA message; its length is the message's cbData.
// Every reader checks that the record is long enough for the field before it reads, and that a
// text ends inside the record: a record too short for a field is refused (std::nullopt, false),
// never read past its end.
//
//   PreviewCopyData rec(cds->lpData, cds->cbData);
//   if (auto code = rec.code(); code && *code == PreviewCopyData::kCodeOpenPreview)
//     if (auto title = rec.title()) OpenTitledPreview(*title);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace print::engine {

inline std::uint16_t readU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t readU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void writeU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void writeU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The 200-byte option block: a 16-bit size (200) at byte 0, then 32-bit options at bytes 2, 6,
// ..., 198. An option is named by its byte offset.
class PreviewOptions {
 public:
  static constexpr std::size_t kSize = 200;
  // Offsets of the options the host uses; the grey ones grey the toolbar buttons of the commands
  // named (preview_ids.h).
  static constexpr std::size_t kGreyGotoPage = 2;        // kCmdGotoPage
  static constexpr std::size_t kGreyZoom = 6;            // kCmdZoomOut, the zoom box, kCmdZoomIn
  static constexpr std::size_t kGreyPaging = 10;         // first, previous, next and last page
  static constexpr std::size_t kGreyPrintCurrent = 14;   // kCmdPrintCurrent
  static constexpr std::size_t kGreyPrintAll = 18;       // kCmdPrintAll
  static constexpr std::size_t kGreyPrintDialog = 22;    // kCmdPrint
  static constexpr std::size_t kGreyRedraw = 26;         // kCmdRedraw
  static constexpr std::size_t kGreyReloadJob = 30;      // kCmdReloadJob
  static constexpr std::size_t kGreyCommandDialog = 34;  // kCmdCommandDialog
  static constexpr std::size_t kGreySaveJob = 38;        // kCmdSaveJob
  static constexpr std::size_t kGreyOpenJob = 42;        // kCmdOpenJob
  static constexpr std::size_t kFrameLocksMain = 54;     // each preview frame raises the main lock
  static constexpr std::size_t kLockAtFirstPaint = 66;   // main window and frames lock themselves
  static constexpr std::size_t kGreyViewMode1 = 98;      // kCmdViewMode1
  static constexpr std::size_t kGreyViewMode2 = 102;     // kCmdViewMode2
  // Taken from the engine at start-up; changed by an option record with sub-code 6.
  static constexpr std::size_t kStartupOptions[] = {30, 42, 46, 50, 54, 66, 78, 82, 86, 90};
  static constexpr std::size_t kSubCode6Options[] = {42, 46, 50, 54, 66, 78, 86, 90};

  PreviewOptions() { clear(); }
  void clear() {  // size word 200, every option 0
    bytes_.fill(0);
    writeU16(bytes_.data(), kSize);
  }
  std::uint16_t size() const { return readU16(bytes_.data()); }
  // `offset` must be 2 + 4k below 200.
  std::uint32_t option(std::size_t offset) const;
  void setOption(std::size_t offset, std::uint32_t value);
  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::array<std::uint8_t, kSize>& bytes() { return bytes_; }
  const std::array<std::uint8_t, kSize>& bytes() const { return bytes_; }

 private:
  std::array<std::uint8_t, kSize> bytes_;
};

// A view on a PreviewCopyData record of `length` bytes. Head: byte 0 a 16-bit field (not read),
// byte 2 the 32-bit code.
class PreviewCopyData {
 public:
  static constexpr std::uint32_t kCodeOpenPreview = 7;  // title text at 6
  static constexpr std::uint32_t kCodeLock = 8;         // 16-bit item at 6, 32-bit flag at 8
  static constexpr std::uint32_t kCodeShow = 9;         // 32-bit show request at 10
  static constexpr std::uint32_t kCodeOptions = 10;     // sub-code at 6, option image at 10
  static constexpr std::uint32_t kCodeNudgeCursor = 16; // no fields
  static constexpr std::uint32_t kCodeAddTab = 17;      // 16-bit tab number at 10, texts at 16, 88

  // Sub-codes of code 10: this one changes the eight options of PreviewOptions::kSubCode6Options
  // (a value kOptionKept leaves its option as it is); any other carries the whole image.
  static constexpr std::uint32_t kSubCodeSomeOptions = 6;
  static constexpr std::uint32_t kOptionKept = 4;

  // Lock items of code 8.
  static constexpr std::uint16_t kItemMainCloseLock = 1615;
  static constexpr std::uint16_t kItemMainMinimize = 1616;
  static constexpr std::uint16_t kItemMainMaximize = 1617;
  static constexpr std::uint16_t kItemFrameCloseLock = 1618;
  // Show requests of code 9.
  static constexpr std::uint32_t kShowMaximized = 1;
  static constexpr std::uint32_t kShowMinimized = 2;
  static constexpr std::uint32_t kShowNormal = 4;

  static constexpr std::size_t kImageOffset = 10;
  static constexpr std::size_t kFullOptionsLength = kImageOffset + PreviewOptions::kSize;  // 210

  PreviewCopyData(const void* data, std::size_t length)
      : data_(static_cast<const std::uint8_t*>(data)), length_(data ? length : 0) {}
  std::size_t length() const { return length_; }

  std::optional<std::uint32_t> code() const { return u32(2); }
  // Code 7.
  std::optional<std::string> title() const { return text(6); }
  // Code 8.
  std::optional<std::uint16_t> lockItem() const { return u16(6); }
  std::optional<std::uint32_t> lockFlag() const { return u32(8); }
  // Code 9.
  std::optional<std::uint32_t> showRequest() const { return u32(10); }
  // Code 10: the sub-code and option `offset` of the image (at record byte 10 + offset).
  std::optional<std::uint32_t> optionSubCode() const { return u32(6); }
  std::optional<std::uint32_t> imageOption(std::size_t offset) const { return u32(kImageOffset + offset); }
  // The eight options a record with sub-code 6 may change, in the order of
  // PreviewOptions::kSubCode6Options; refused unless the record reaches byte 103.
  std::optional<std::array<std::uint32_t, 8>> subCode6Options() const;
  // Sets the options that a record with sub-code 6 changes; false (nothing set) when it is too short.
  bool applySomeOptions(PreviewOptions& options) const;
  // The whole 200-byte image; refused unless the record reaches byte 209.
  bool readImage(PreviewOptions* out) const;
  // Code 17: the tab number, and its text: the one at 88 when its first byte is not 0, else the
  // one at 16.
  std::optional<std::uint16_t> tabNumber() const { return u16(10); }
  std::optional<std::string> tabText() const;

  // Raw readers (also for other codes): nullopt when the field does not lie inside the record, or
  // a text has no terminator inside it.
  std::optional<std::uint16_t> u16(std::size_t offset) const;
  std::optional<std::uint32_t> u32(std::size_t offset) const;
  std::optional<std::string> text(std::size_t offset) const;

 private:
  const std::uint8_t* data_;
  std::size_t length_;
};

// Writes the 200-byte option image into a code-10 record at byte 10 (a preview frame hands the
// application's options back to the sender this way). False, nothing written, when the record is
// shorter than 210 bytes.
bool writeOptionImage(void* record, std::size_t length, const PreviewOptions& options);

// Builds PreviewCopyData records (the engine, and tests).
class PreviewCopyDataBuilder {
 public:
  explicit PreviewCopyDataBuilder(std::uint32_t code, std::size_t length = 0);
  PreviewCopyDataBuilder& u16(std::size_t offset, std::uint16_t v);
  PreviewCopyDataBuilder& u32(std::size_t offset, std::uint32_t v);
  PreviewCopyDataBuilder& text(std::size_t offset, const std::string& s);  // with its terminator
  PreviewCopyDataBuilder& image(const PreviewOptions& options);            // at byte 10
  std::string bytes() const { return bytes_; }  // the record
  std::uint8_t* data() { return reinterpret_cast<std::uint8_t*>(bytes_.data()); }
  std::size_t size() const { return bytes_.size(); }

 private:
  void grow(std::size_t end);
  std::string bytes_;
};

// The parameter block of the job-file dialogs KZOpenJobDialog and KZSaveJobDialog. On Linux the
// default extension's address is a native pointer, so the block is:
//
//   byte 0   16-bit size of the block (kSize)
//   byte 2   32-bit window handle of the dialog's owner
//   byte 6   native address (8 bytes on 64-bit) of the default extension text, 0 for none
//   then     12 bytes of 0
class JobDialogParams {
 public:
  static constexpr std::size_t kAddressSize = sizeof(void*);
  static constexpr std::size_t kSize = 6 + kAddressSize + 12;

  JobDialogParams(std::uint32_t owner, const char* defaultExtension);
  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }

  // Reading a block the host passed (the engine): false when the size word is not kSize.
  static bool read(const std::uint8_t* block, std::uint32_t* owner, const char** defaultExtension);

 private:
  std::array<std::uint8_t, kSize> bytes_;
};

// The command-dialog block that a preview view hands to KZCommandDialog: 30 bytes, the size 30 at
// byte 0, the preview handle at byte 14, the rest 0.
struct CommandDialogBlock {
  static constexpr std::size_t kSize = 30;
  static constexpr std::size_t kPreviewOffset = 14;
  std::array<std::uint8_t, kSize> bytes{};
  explicit CommandDialogBlock(std::uint32_t preview) {
    writeU16(bytes.data(), kSize);
    writeU32(bytes.data() + kPreviewOffset, preview);
  }
};

// The info record of KZGetInfo: 100 bytes, the size 100 at byte 0, a 16-bit count at byte 2.
struct InfoRecord {
  static constexpr std::size_t kSize = 100;
  static constexpr std::uint32_t kKindPrinters = 5;  // the kind whose count is the printers
  std::array<std::uint8_t, kSize> bytes{};
  InfoRecord() { writeU16(bytes.data(), kSize); }
  std::uint16_t count() const { return readU16(bytes.data() + 2); }
};

}  // namespace print::engine
