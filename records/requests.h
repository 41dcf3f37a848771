// Request records that the shell and the catalogue updater hand to the suite's service programs.
//
//   CodeRequest         41 bytes  U001: "V" user id -> stored user key, "E" stored key -> user id
//   TitleRequest       103 bytes  U007: a 40-character entry text -> its letter-spaced form
//   ProfileRecord      258 bytes  U009: "L" load or "S" save the user's profile
//   SectionTitleRecord 200 bytes  UT00S: the menu and title of a catalogue section
//
//   records::CodeRequest req = records::codeRequest('V', userId);
//   call("U001", req);  auto key = records::text(req, records::CodeRequestLayout::Code);
#pragma once

#include <cstddef>
#include <string_view>

#include "records/field.h"

namespace records {

struct CodeRequestLayout {
  static constexpr std::size_t kSize = 41;
  static constexpr Field Function{0, 1};  // "V" or "E"
  static constexpr Field Code{1, 10};     // user id or stored user key; the answer replaces it
  static constexpr Field Filler{11, 30};  // blanks
};
static_assert(CodeRequestLayout::kSize == 41 && CodeRequestLayout::Filler.end() == 41);
using CodeRequest = Record<CodeRequestLayout>;

struct TitleRequestLayout {
  static constexpr std::size_t kSize = 103;
  static constexpr Field Function{0, 1};    // "Z"
  static constexpr Field TextLength{1, 2};  // binary, big-endian: 40
  static constexpr Field Text{3, 40};       // the entry text; the answer replaces it
  static constexpr Field Filler{43, 60};    // blanks
};
static_assert(TitleRequestLayout::kSize == 103 && TitleRequestLayout::Filler.end() == 103);
using TitleRequest = Record<TitleRequestLayout>;

struct ProfileRecordLayout {
  static constexpr std::size_t kSize = 258;
  static constexpr Field Function{0, 1};           // "L" or "S"
  static constexpr Field InstallationType{1, 6};
  static constexpr Field ClientCode{7, 3};         // three digits
  static constexpr Field Program{10, 4};           // "PX01"
  static constexpr Field ProgramFiller{14, 4};     // blanks
  static constexpr Field MenuValue{81, 8};
  static constexpr Field ProfileCheckValue{94, 8};
  // As U009 keeps the record: bytes 1-17 (the four fields above) the key of a user's profile, the
  // rest the profile itself, MenuValue and ProfileCheckValue within it.
  static constexpr Field ProfileKey{1, 17};
  static constexpr Field ProfileBody{18, 240};
};
static_assert(ProfileRecordLayout::kSize == 258 && ProfileRecordLayout::ProfileKey.end() == 18 &&
              ProfileRecordLayout::ProfileBody.end() == 258);
using ProfileRecord = Record<ProfileRecordLayout>;

struct SectionTitleRecordLayout {
  static constexpr std::size_t kSize = 200;
  static constexpr Field TitleKind{0, 1};   // not set by the catalogues
  static constexpr Field TitleRoot{1, 2};   // packed 0
  static constexpr Field TitleMenu{3, 2};   // packed: the section's top-menu number
  static constexpr Field TitleText{47, 40};
};
static_assert(SectionTitleRecordLayout::kSize == 200);
using SectionTitleRecord = Record<SectionTitleRecordLayout>;

// Filled requests: `code` and `text` are code-page-850 text.
CodeRequest codeRequest(char function, std::string_view code);
TitleRequest titleRequest(std::string_view text);
// Sets root, menu and title; leaves the other bytes of `rec` as they are.
void setSectionTitle(SectionTitleRecord& rec, int menu, std::string_view title);

}  // namespace records
