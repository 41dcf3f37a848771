// CommonArea: the parameter record that the menu shell owns for its whole run and hands, by
// reference, to every program it calls by name.
//
// There are two builds of the shell with two layouts of the record: `tarmik` (2129 bytes) and the
// older `gravil` (2112 bytes). The layouts agree up to byte 1020; GRAVIL has one packed number less
// at 1021, so the fields from there to the version text lie 4 bytes lower, its version text has 6
// characters instead of 19, and everything after it lies 17 bytes lower.
//
// Code written for one build uses the layout struct directly:
//
//   records::TarmikCommonArea area = records::initialTarmikCommonArea();
//   records::setText(area, records::CommonAreaTarmikLayout::UserId, "MEIER");
//
// Code built for both (the shell) goes through the run-time table of its build:
//
//   const records::CommonAreaLayout& L = records::kCommonAreaGravil;
//   std::vector<std::uint8_t> area = records::initialCommonArea(L);
//   records::setText(area, L.VersionText, L.versionText);
//
// Every named field exists in both builds; only VersionText differs in length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "records/field.h"

namespace records {

struct CommonAreaTarmikLayout {
  static constexpr std::size_t kSize = 2129;

  static constexpr Field InstallationType{0, 6};       // "TARMIK", "PELUNO", ...
  static constexpr Field ClientCode{6, 2};             // packed, 3 digits
  static constexpr Field UserId{8, 10};
  static constexpr Field CommandOption{18, 5};         // second word of the command line
  static constexpr Field HeaderNumber{23, 3};          // digits
  static constexpr Field HeaderText{26, 40};
  static constexpr Field WindowTitle{66, 40};
  static constexpr Field MemberVariantSwitch{114, 1};
  static constexpr Field VariantCode{115, 1};
  static constexpr Field ProgramRight{118, 1};
  static constexpr Field ProgramRightDetails{119, 10};
  static constexpr Field PeriodCode{254, 6};           // digits
  static constexpr Field PeriodText{260, 15};
  static constexpr Field WorkDirectory{275, 250};
  static constexpr Field UserLevel{525, 1};
  static constexpr Field FollowUpPrograms{762, 20};    // both names together
  static constexpr Field FollowUpProgram1{762, 10};
  static constexpr Field FollowUpProgram2{772, 10};
  static constexpr Field TodayDate{786, 6};            // digits YYMMDD
  static constexpr Field FunctionKeyMap{893, 10};      // one action byte per key F1..F10
  static constexpr Field CalendarParameter{927, 9};    // digits
  static constexpr Field PositionCount{936, 5};        // packed, 9 digits
  static constexpr Field HelpText{949, 40};
  static constexpr Field CurrentProgram{989, 4};
  static constexpr Field HelpRequest{993, 1};
  static constexpr Field InstallationNumber{994, 5};   // digits
  static constexpr Field ScreenPreset1{999, 4};        // binary, carried unchanged
  static constexpr Field MenuValue{1003, 8};           // 4 signed digits (trailing embedded sign), 4 digits
  static constexpr Field ScreenPreset2{1011, 10};
  static constexpr Field SelectedEntryType{1094, 1};
  static constexpr Field ProfileCheckValue{1095, 8};   // digits
  static constexpr Field RegionCode{1108, 3};
  static constexpr Field VersionText{1273, 19};
  static constexpr Field CalledProgram{1292, 256};     // ten-character name and 246 blanks
  static constexpr Field AddressCount{1566, 4};        // binary, little-endian
  static constexpr Field SelectedEntryText{1581, 40};
  static constexpr Field DialogControlCopy{1621, 400};
  static constexpr Field CallWorkArea{2021, 100};
  static constexpr Field ShellWindowData{2121, 8};     // two 4-byte values, carried unchanged
};
static_assert(CommonAreaTarmikLayout::kSize == 2129 &&
              CommonAreaTarmikLayout::ShellWindowData.end() == CommonAreaTarmikLayout::kSize);

struct CommonAreaGravilLayout {
  static constexpr std::size_t kSize = 2112;

 private:
  using T = CommonAreaTarmikLayout;

 public:
  static constexpr Field InstallationType = T::InstallationType;
  static constexpr Field ClientCode = T::ClientCode;
  static constexpr Field UserId = T::UserId;
  static constexpr Field CommandOption = T::CommandOption;
  static constexpr Field HeaderNumber = T::HeaderNumber;
  static constexpr Field HeaderText = T::HeaderText;
  static constexpr Field WindowTitle = T::WindowTitle;
  static constexpr Field MemberVariantSwitch = T::MemberVariantSwitch;
  static constexpr Field VariantCode = T::VariantCode;
  static constexpr Field ProgramRight = T::ProgramRight;
  static constexpr Field ProgramRightDetails = T::ProgramRightDetails;
  static constexpr Field PeriodCode = T::PeriodCode;
  static constexpr Field PeriodText = T::PeriodText;
  static constexpr Field WorkDirectory = T::WorkDirectory;
  static constexpr Field UserLevel = T::UserLevel;
  static constexpr Field FollowUpPrograms = T::FollowUpPrograms;
  static constexpr Field FollowUpProgram1 = T::FollowUpProgram1;
  static constexpr Field FollowUpProgram2 = T::FollowUpProgram2;
  static constexpr Field TodayDate = T::TodayDate;
  static constexpr Field FunctionKeyMap = T::FunctionKeyMap;
  static constexpr Field CalendarParameter = T::CalendarParameter;
  static constexpr Field PositionCount = T::PositionCount;
  static constexpr Field HelpText = T::HelpText;
  static constexpr Field CurrentProgram = T::CurrentProgram;
  static constexpr Field HelpRequest = T::HelpRequest;
  static constexpr Field InstallationNumber = T::InstallationNumber;
  static constexpr Field ScreenPreset1 = T::ScreenPreset1;
  static constexpr Field MenuValue = T::MenuValue;
  static constexpr Field ScreenPreset2 = T::ScreenPreset2;
  static constexpr Field SelectedEntryType{1090, 1};   // 4 lower
  static constexpr Field ProfileCheckValue{1091, 8};   // 4 lower
  static constexpr Field RegionCode{1104, 3};          // 4 lower
  static constexpr Field VersionText{1269, 6};         // 6 characters only
  static constexpr Field CalledProgram{1275, 256};     // 17 lower from here on
  static constexpr Field AddressCount{1549, 4};
  static constexpr Field SelectedEntryText{1564, 40};
  static constexpr Field DialogControlCopy{1604, 400};
  static constexpr Field CallWorkArea{2004, 100};
  static constexpr Field ShellWindowData{2104, 8};
};
static_assert(CommonAreaGravilLayout::VersionText.end() == CommonAreaGravilLayout::CalledProgram.offset);
static_assert(CommonAreaGravilLayout::kSize == 2112 &&
              CommonAreaGravilLayout::ShellWindowData.end() == CommonAreaGravilLayout::kSize);

using TarmikCommonArea = Record<CommonAreaTarmikLayout>;
using GravilCommonArea = Record<CommonAreaGravilLayout>;

// The same fields as a run-time table, for code that is built for either layout.
struct CommonAreaLayout {
  std::string_view build;        // "TARMIK" or "GRAVIL"
  std::size_t size;
  std::string_view versionText;  // what the shell of this build puts into VersionText at start
  Field InstallationType, ClientCode, UserId, CommandOption, HeaderNumber, HeaderText, WindowTitle,
      MemberVariantSwitch, VariantCode, ProgramRight, ProgramRightDetails, PeriodCode, PeriodText,
      WorkDirectory, UserLevel, FollowUpPrograms, FollowUpProgram1, FollowUpProgram2, TodayDate,
      FunctionKeyMap, CalendarParameter, PositionCount, HelpText, CurrentProgram, HelpRequest,
      InstallationNumber, ScreenPreset1, MenuValue, ScreenPreset2, SelectedEntryType,
      ProfileCheckValue, RegionCode, VersionText, CalledProgram, AddressCount, SelectedEntryText,
      DialogControlCopy, CallWorkArea, ShellWindowData;
};

template <class L>
constexpr CommonAreaLayout commonAreaTable(std::string_view build, std::string_view versionText) {
  return {build, L::kSize, versionText,
          L::InstallationType, L::ClientCode, L::UserId, L::CommandOption, L::HeaderNumber,
          L::HeaderText, L::WindowTitle, L::MemberVariantSwitch, L::VariantCode, L::ProgramRight,
          L::ProgramRightDetails, L::PeriodCode, L::PeriodText, L::WorkDirectory, L::UserLevel,
          L::FollowUpPrograms, L::FollowUpProgram1, L::FollowUpProgram2, L::TodayDate,
          L::FunctionKeyMap, L::CalendarParameter, L::PositionCount, L::HelpText,
          L::CurrentProgram, L::HelpRequest, L::InstallationNumber, L::ScreenPreset1,
          L::MenuValue, L::ScreenPreset2, L::SelectedEntryType, L::ProfileCheckValue,
          L::RegionCode, L::VersionText, L::CalledProgram, L::AddressCount,
          L::SelectedEntryText, L::DialogControlCopy, L::CallWorkArea, L::ShellWindowData};
}

inline constexpr CommonAreaLayout kCommonAreaTarmik =
    commonAreaTable<CommonAreaTarmikLayout>("TARMIK", "034 - 13.12.2022019");
inline constexpr CommonAreaLayout kCommonAreaGravil =
    commonAreaTable<CommonAreaGravilLayout>("GRAVIL", "030016");
static_assert(kCommonAreaTarmik.versionText.size() == CommonAreaTarmikLayout::VersionText.length);
static_assert(kCommonAreaGravil.versionText.size() == CommonAreaGravilLayout::VersionText.length);

// The record as the shell fills it before anything is called. Bytes that the start image leaves
// unset (the last four of each six-byte entry at 546-761, ShellWindowData) are blanks here, as the
// run time leaves storage without a start value.
TarmikCommonArea initialTarmikCommonArea();
GravilCommonArea initialGravilCommonArea();
std::vector<std::uint8_t> initialCommonArea(const CommonAreaLayout& layout);

}  // namespace records
