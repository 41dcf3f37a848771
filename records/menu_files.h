// The records of the four menu-system files and their prime keys.
//
//   FT00.DAT  FT00Record   200 bytes, key 0-4  (kind, two packed numbers); SystemRecord = "0",0,0
//   FX00.DAT  UserRecord   210 bytes, key 0-11 (client code, stored user key)
//   FX01.DAT  MenuRecord    58 bytes, key 0-5  (packed 0, menu, entry); the header is 0,0,0
//   FX02.DAT  RightsRecord  35 bytes, key 0-16 (client code, plain user id, program and a blank)
//
// Key numbers are signed packed decimal of three digits in two bytes with sign C, so that the
// bytewise order of keys is their numeric order (19 = 01 9C sorts before 100 = 10 0C). Text parts
// are code page 850, blank-padded.
//
//   records::MenuRecord m;
//   records::setMenuKey(m, 19, 10);
//   records::setText(m, records::MenuRecordLayout::EntryProgram, "PX03");
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/field.h"

namespace records {

struct MenuRecordLayout {
  static constexpr std::size_t kSize = 58;
  static constexpr Field Key{0, 6};
  static constexpr Field MenuRoot{0, 2};      // always 0
  static constexpr Field MenuNumber{2, 2};    // 0 = the top menu
  static constexpr Field EntryNumber{4, 2};   // also the submenu that an entry without program opens
  static constexpr Field VersionStamp{6, 6};  // meaningful in the header record 0,0,0 only
  static constexpr Field EntryType{12, 1};
  static constexpr Field EntryText{13, 40};
  static constexpr Field EntryProgram{53, 4};  // blanks: the entry opens a submenu
  static constexpr Field EntryClass{57, 1};    // "N", "H" or "M"
};
static_assert(MenuRecordLayout::kSize == 58 && MenuRecordLayout::EntryClass.end() == 58);
using MenuRecord = Record<MenuRecordLayout>;

struct RightsRecordLayout {
  static constexpr std::size_t kSize = 35;
  static constexpr Field Key{0, 17};
  static constexpr Field ClientCode{0, 2};
  static constexpr Field UserId{2, 10};         // the plain user id, as in CommonArea
  static constexpr Field RightsProgram{12, 5};  // program id and a blank
  static constexpr Field GrantDate{17, 6};      // YYMMDD
  static constexpr Field GrantMark{23, 1};      // "1"
  static constexpr Field RightFlag{24, 1};      // "J", "N" or blank
  static constexpr Field RightDetails{25, 10};
};
static_assert(RightsRecordLayout::kSize == 35 && RightsRecordLayout::RightDetails.end() == 35);
using RightsRecord = Record<RightsRecordLayout>;

struct UserRecordLayout {
  static constexpr std::size_t kSize = 210;
  static constexpr Field Key{0, 12};
  static constexpr Field ClientCode{0, 2};
  static constexpr Field UserKey{2, 10};     // the stored form of the user id, not the plain id
  static constexpr Field InMenuFlag{15, 1};  // "J" while the user is in the shell
  static constexpr Field UserLevel{19, 1};
};
static_assert(UserRecordLayout::kSize == 210);
using UserRecord = Record<UserRecordLayout>;

struct FT00RecordLayout {
  static constexpr std::size_t kSize = 200;
  static constexpr Field Key{0, 5};
  static constexpr Field Kind{0, 1};
  static constexpr Field FirstNumber{1, 2};
  static constexpr Field SecondNumber{3, 2};
  static constexpr Field SystemLockFlag{160, 1};  // SystemRecord: "J" locked for normal users
};
static_assert(FT00RecordLayout::kSize == 200);
using FT00Record = Record<FT00RecordLayout>;

// Key builders. Each returns the key bytes; the set* forms put them into a record's key field.
using MenuKey = std::array<std::uint8_t, MenuRecordLayout::Key.length>;
using RightsKey = std::array<std::uint8_t, RightsRecordLayout::Key.length>;
using UserKeyBytes = std::array<std::uint8_t, UserRecordLayout::Key.length>;
using FT00Key = std::array<std::uint8_t, FT00RecordLayout::Key.length>;

MenuKey menuKey(int menu, int entry);  // root 0; the header record is menuKey(0, 0)
void setMenuKey(Bytes menuRecord, int menu, int entry);

// `userId` and `program` are code-page-850 text; the program id is followed by a blank.
RightsKey rightsKey(int clientCode, std::string_view userId, std::string_view program);
void setRightsKey(Bytes rightsRecord, int clientCode, std::string_view userId,
                  std::string_view program);

UserKeyBytes userKey(int clientCode, std::string_view storedUserKey);
void setUserKey(Bytes userRecord, int clientCode, std::string_view storedUserKey);
// The client code followed by ten X'00': a start "greater" on it finds the client's first user.
UserKeyBytes userScanKey(int clientCode);

FT00Key systemKey();  // "0", 0, 0 = 30 00 0C 00 0C
void setSystemKey(Bytes ft00Record);

}  // namespace records
