// The files that the four reorganisation programs rebuild, one FileLayout each: name, record
// length, keys, sort work file, lock mode and access; and the few record fields that the programs
// read or repair.
//
// Keys are given in the offset:length notation, prime key first. Records are moved whole; only the
// fields named here are looked at.
//
//   const FileLayout& f = kFM70;  // "FM70.DAT", 150 bytes, six keys, "$TEMP$\SRT1.DAT"
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/extfh.h"
#include "platform/files/keydef.h"
#include "records/field.h"

namespace reorg {

// The layout of one rebuilt file: what its three descriptions (the indexed file, its data view,
// the sort file) are made from.
struct FileLayout {
  std::string_view name;               // bare name in the current directory
  std::size_t recordLength;
  std::vector<std::string_view> keys;  // prime key first
  std::string_view workFile;           // the step's sort work file
  std::uint8_t lockMode;               // FCBLockMode of the indexed description
  std::uint8_t accessMode;             // of the indexed description
};

// The layout's keys as the record-file handler's key definitions. The layouts below are constants,
// so a key that does not parse is a fault of the build: the program stops with a line.
inline platform::files::KeyDefs keyDefsOf(const FileLayout& layout) {
  std::vector<std::string> texts(layout.keys.begin(), layout.keys.end());
  if (auto keys = platform::files::parseKeys(texts)) return *keys;
  std::fprintf(stderr, "reorg: Schlüsseldefinition von %.*s fehlerhaft\n", static_cast<int>(layout.name.size()),
               layout.name.data());
  std::abort();
}

using platform::files::ACCESS_DYNAMIC;
using platform::files::ACCESS_SEQUENTIAL;

// packf52, packf70
inline const FileLayout kFR52{"FR52.DAT", 310, {"0:4", "10:30+0:4", "168:4+0:4"},
                            "$TEMP$\\SRT1.DAT", 1, ACCESS_SEQUENTIAL};
inline const FileLayout kFM70{"FM70.DAT", 150,
                            {"0:16", "0:2+2:3+13:3+5:8", "0:2+5:8+2:3+13:3",
                             "0:2+72:4+2:3+7:2+9:2+11:2+13:3", "0:2+2:3+86:8+13:3+5:8",
                             "0:2+5:4+114:4+2:3+13:3+9:2+11:2"},
                            "$TEMP$\\SRT1.DAT", 1, ACCESS_SEQUENTIAL};

// packacc
inline const FileLayout kFM76{"FM76.DAT", 100, {"0:2"}, "$TEMP$\\SRT1.DAT", 1, ACCESS_DYNAMIC};
inline const FileLayout kFM77{"FM77.DAT", 120, {"0:6", "0:2+56:3+2:4", "0:2+59:3+2:4", "0:2+12:3+2:4"},
                            "$TEMP$\\SRT2.DAT", 1, ACCESS_SEQUENTIAL};
inline const FileLayout kFM78{"FM78.DAT", 30, {"0:8", "0:2+8:4+2:4+6:1+7:1"}, "$TEMP$\\SRT3.DAT", 1,
                            ACCESS_SEQUENTIAL};
inline const FileLayout kFMA1{"FMA1.DAT", 400, {"0:9"}, "$TEMP$\\SRT4.DAT", 1, ACCESS_SEQUENTIAL};

// packmbr
inline const FileLayout kFM00{"FM00.DAT", 35, {"0:35", "0:2+32:3"}, "$TEMP$\\SRT1.DAT", 2,
                            ACCESS_SEQUENTIAL};
inline const FileLayout kFM01{"FM01.DAT", 693,
                            {"0:5", "0:2+322:2+324:2+2:3", "0:2+339:3+2:3", "0:2+342:3+2:3",
                             "0:2+345:1+2:3"},
                            "$TEMP$\\SRT2.DAT", 2, ACCESS_DYNAMIC};
inline const FileLayout kFM02{"FM02.DAT", 200,
                            {"0:7", "0:2+5:2+2:3", "0:2+5:2+41:10+2:3", "0:2+33:2+2:3+5:2",
                             "0:2+17:2+19:2+2:3+5:2"},
                            "$TEMP$\\SRT3.DAT", 2, ACCESS_SEQUENTIAL};
inline const FileLayout kFM03{"FM03.DAT", 85, {"0:9"}, "$TEMP$\\SRT4.DAT", 2, ACCESS_SEQUENTIAL};
inline const FileLayout kFM04{"FM04.DAT", 82, {"0:6"}, "$TEMP$\\SRT5.DAT", 2, ACCESS_SEQUENTIAL};
inline const FileLayout kFHM01{"FHM01.DAT", 514, {"0:19"}, "$TEMP$\\SRT6.DAT", 2, ACCESS_SEQUENTIAL};
inline const FileLayout kFHM02{"FHM02.DAT", 214, {"0:21"}, "$TEMP$\\SRT7.DAT", 2, ACCESS_SEQUENTIAL};

// The extract of member names that the FM01 step writes and the FM00 step sorts.
inline constexpr std::string_view kSaveFile = "$TEMP$\\SAVE.DAT";

// Record fields the programs read or change.
using records::Field;

struct FibuControlRecord {  // FM76.DAT
  static constexpr std::size_t kSize = 100;
  static constexpr Field ClientCode{0, 2};
  static constexpr Field LastBookingNumber{5, 4};
};
struct FibuBookingRecord {  // FM77.DAT
  static constexpr std::size_t kSize = 120;
  static constexpr Field ClientCode{0, 2};
  static constexpr Field BookingNumber{2, 4};
};
struct FM78Record {
  static constexpr std::size_t kSize = 30;
  static constexpr Field DigitCode{17, 3};
};
struct MemberRecord {  // FM01.DAT
  static constexpr std::size_t kSize = 693;
  static constexpr Field Key{0, 5};  // client and member number
  static constexpr Field ClientCode{0, 2};
  static constexpr Field MemberNumber{2, 3};
  static constexpr Field MemberName{13, 30};
  static constexpr Field Century{318, 2};
};
struct NameIndexRecord {  // FM00.DAT and SAVE.DAT
  static constexpr std::size_t kSize = 35;
  static constexpr Field ClientCode{0, 2};
  static constexpr Field MemberName{2, 30};
  static constexpr Field MemberNumber{32, 3};
};
struct MemberDeptRecord {  // FM02.DAT
  static constexpr std::size_t kSize = 200;
  static constexpr Field MemberKey{0, 5};
  static constexpr Field Amount{70, 4};  // signed packed decimal, seven digits
};
struct FM03Record {
  static constexpr std::size_t kSize = 85;
  static constexpr Field MemberKey{0, 5};
};

}  // namespace reorg
