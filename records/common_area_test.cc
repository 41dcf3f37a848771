/*
 * Checks the two builds' common-area start images byte for byte against tables of inclusive byte
 * ranges, with the first 1021 bytes shared by both builds and a build-specific tail appended. It
 * also checks that the typed start image and the layout-driven `initialCommonArea` give the same
 * bytes. It checks that the fields of a fresh area read back as blank, digit-zero or numeric zero.
 * Last, it pins the offsets and lengths of fields that other modules use, where the two builds
 * shift apart after byte 1020.
 */
#include "records/common_area.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace records {
namespace {

using ByteString = std::vector<std::uint8_t>;

// The three fillers differ on purpose: blanks are ' ' (0x20), zeros are the digit character '0'
// (0x30), and nul is byte 0x00.
ByteString blanks(std::size_t n) { return ByteString(n, ' '); }
ByteString zeros(std::size_t n) { return ByteString(n, '0'); }
ByteString nul(std::size_t n) { return ByteString(n, 0); }
// Each two characters become one byte, so hex("000C") gives 0x00 0x0C, which is packed decimal
// zero with sign C.
ByteString hex(std::string_view h) {
  ByteString out;
  for (std::size_t i = 0; i < h.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return out;
}
// Joins parts in order, for a row that spans several adjacent fields of different encodings.
ByteString cat(std::initializer_list<ByteString> parts) {
  ByteString out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One row of a start-image table: bytes first..last hold `content`.
struct Row {
  // first and last are both inclusive, so a six-byte row at the start is {0, 5}.
  std::size_t first, last;
  ByteString content;
};

// Checks that the rows cover 0..size-1 in order and that `image` holds them byte for byte.
void expectImage(const std::vector<Row>& rows, ConstBytes image) {
  // Holds the byte the next row must start at, so any gap or overlap between rows stops the test.
  std::size_t next = 0;
  for (const Row& r : rows) {
    ASSERT_EQ(r.first, next) << "table gap before " << r.first;
    // For example, {6, 7, hex("000C")} needs 7 - 6 + 1 = 2 content bytes.
    ASSERT_EQ(r.content.size(), r.last - r.first + 1) << "row " << r.first;
    for (std::size_t i = 0; i < r.content.size(); ++i)
      ASSERT_EQ(image[r.first + i], r.content[i]) << "byte " << r.first + i;
    next = r.last + 1;
  }
  // Ends at the last row's last + 1: 2129 for TARMIK and 2112 for GRAVIL, so the table must reach
  // exactly the end of the image.
  EXPECT_EQ(next, image.size());
}

// Bytes 0-1020, the same in both builds. The four unset bytes of each six-byte entry at
// 546-761 are blanks in our image.
std::vector<Row> commonStart() {
  // Example: row 211-223 is 3 + 4 + 6 = 13 bytes, matching 223 - 211 + 1.
  return {
      {0, 5, blanks(6)},
      {6, 7, hex("000C")},
      {8, 22, blanks(15)},
      {23, 25, zeros(3)},
      {26, 128, blanks(103)},
      {129, 130, zeros(2)},
      {131, 210, blanks(80)},
      {211, 223, cat({hex("00000C"), hex("0000000C"), nul(6)})},
      {224, 253, blanks(30)},
      {254, 259, zeros(6)},
      {260, 545, blanks(286)},
      {546, 761, blanks(216)},
      {762, 781, blanks(20)},
      {782, 799, zeros(18)},
      {800, 802, hex("00000C")},
      {803, 892, zeros(90)},
      {893, 902, nul(10)},
      {903, 916, cat({zeros(9), hex("0000"), zeros(3)})},
      {917, 926, blanks(10)},
      {927, 935, zeros(9)},
      {936, 940, hex("000000000C")},
      {941, 948, cat({hex("0000"), zeros(6)})},
      {949, 993, blanks(45)},
      {994, 998, zeros(5)},
      {999, 1002, nul(4)},
      {1003, 1010, zeros(8)},
      {1011, 1020, blanks(10)},
  };
}

TEST(CommonArea, TarmikStartImageMatchesItsTable) {
  std::vector<Row> rows = commonStart();
  std::vector<Row> rest = {
      {1021, 1028, cat({hex("0000000C"), hex("0000000C")})},
      {1029, 1060, cat({zeros(24), hex("000000000000000C")})},
      {1061, 1094, blanks(34)},
      {1095, 1102, zeros(8)},
      {1103, 1113, blanks(11)},
      {1114, 1117, hex("0000000C")},
      {1118, 1203, blanks(86)},
      {1204, 1221, cat({hex("00000F"), hex("00000F"), hex("000F"), hex("000F"), hex("000F"),
                        hex("000F"), hex("0000000F")})},
      {1222, 1248, blanks(27)},
      {1249, 1267, zeros(19)},
      {1268, 1272, hex("000000000F")},
      {1273, 1547, blanks(275)},
      {1548, 1561, zeros(14)},
      {1562, 1569, nul(8)},
      {1570, 2120, blanks(551)},
      {2121, 2128, blanks(8)},  // ShellWindowData: unset, blanks in our image
  };
  // The tail goes after the shared rows so that expectImage sees one continuous table.
  rows.insert(rows.end(), rest.begin(), rest.end());
  TarmikCommonArea area = initialTarmikCommonArea();
  expectImage(rows, area);
  // Ties the layout-driven builder to the typed image, so the two ways of making a fresh area
  // cannot drift apart.
  EXPECT_EQ(initialCommonArea(kCommonAreaTarmik), ByteString(area.bytes.begin(), area.bytes.end()));
}

TEST(CommonArea, GravilStartImageMatchesItsTable) {
  std::vector<Row> rows = commonStart();
  // Because this first packed number is four bytes shorter, every later row sits 4 below TARMIK up
  // to 1268. The six-byte version text, against nineteen bytes in TARMIK, then widens the shift to
  // 17, so the image ends at 2111 instead of 2128.
  std::vector<Row> rest = {
      {1021, 1024, hex("0000000C")},  // one packed number where TARMIK has two
      {1025, 1056, cat({zeros(24), hex("000000000000000C")})},
      {1057, 1090, blanks(34)},
      {1091, 1098, zeros(8)},
      {1099, 1109, blanks(11)},
      {1110, 1113, hex("0000000C")},
      {1114, 1199, blanks(86)},
      {1200, 1217, cat({hex("00000F"), hex("00000F"), hex("000F"), hex("000F"), hex("000F"),
                        hex("000F"), hex("0000000F")})},
      {1218, 1244, blanks(27)},
      {1245, 1263, zeros(19)},
      {1264, 1268, hex("000000000F")},
      {1269, 1274, blanks(6)},  // version text
      {1275, 1530, blanks(256)},
      {1531, 1544, zeros(14)},
      {1545, 1552, nul(8)},
      {1553, 2103, blanks(551)},
      {2104, 2111, blanks(8)},
  };
  rows.insert(rows.end(), rest.begin(), rest.end());
  GravilCommonArea area = initialGravilCommonArea();
  expectImage(rows, area);
  EXPECT_EQ(initialCommonArea(kCommonAreaGravil), ByteString(area.bytes.begin(), area.bytes.end()));
}

TEST(CommonArea, FreshRecordFields) {
  // Runs the same expectations over both layouts through a pointer, so a field that either build
  // places differently is caught by the same line.
  for (const CommonAreaLayout* L : {&kCommonAreaTarmik, &kCommonAreaGravil}) {
    ByteString a = initialCommonArea(*L);
    ASSERT_EQ(a.size(), L->size);
    EXPECT_TRUE(equals(a, L->InstallationType, ""));
    EXPECT_TRUE(equals(a, L->UserId, ""));
    EXPECT_TRUE(equals(a, L->UserLevel, ""));
    EXPECT_TRUE(equals(a, L->WorkDirectory, ""));
    // ClientCode covers bytes 6-7, which hold 00 0C in both tables, so it reads as packed 0.
    EXPECT_EQ(packed(a, L->ClientCode), 0);
    EXPECT_TRUE(equals(a, L->MenuValue, "00000000"));
    EXPECT_TRUE(equals(a, L->ProfileCheckValue, "00000000")) << L->build;
    EXPECT_EQ(packed(a, L->PositionCount), 0);
    // AddressCount lies inside the nul run of eight bytes (1562-1569 in TARMIK, 1545-1552 in
    // GRAVIL), so it reads as binary zero.
    EXPECT_EQ(binaryLE(a, L->AddressCount), 0u) << L->build;
    EXPECT_TRUE(equals(a, L->InstallationNumber, "00000"));
    EXPECT_TRUE(equals(a, L->VersionText, ""));
  }
}

// Positions that other modules rely on, in both builds.
TEST(CommonArea, FieldPositions) {
  struct Case {
    const char* name;
    Field tarmik, gravil;
  } cases[] = {
      {"InstallationType", {0, 6}, {0, 6}},
      {"ClientCode", {6, 2}, {6, 2}},
      {"MemberVariantSwitch", {114, 1}, {114, 1}},
      {"VariantCode", {115, 1}, {115, 1}},
      {"ProgramRight", {118, 1}, {118, 1}},
      {"TodayDate", {786, 6}, {786, 6}},
      {"InstallationNumber", {994, 5}, {994, 5}},
      {"SelectedEntryType", {1094, 1}, {1090, 1}},
      {"ProfileCheckValue", {1095, 8}, {1091, 8}},
      {"RegionCode", {1108, 3}, {1104, 3}},
      {"VersionText", {1273, 19}, {1269, 6}},
      {"CalledProgram", {1292, 256}, {1275, 256}},
      {"AddressCount", {1566, 4}, {1549, 4}},
      {"SelectedEntryText", {1581, 40}, {1564, 40}},
      {"DialogControlCopy", {1621, 400}, {1604, 400}},
      {"CallWorkArea", {2021, 100}, {2004, 100}},
      {"ShellWindowData", {2121, 8}, {2104, 8}},
  };
  // Any name not listed falls through to ShellWindowData, so a misspelled case name is compared
  // against that field.
  auto pick = [](const CommonAreaLayout& L, std::string_view n) -> Field {
    if (n == "InstallationType") return L.InstallationType;
    if (n == "ClientCode") return L.ClientCode;
    if (n == "MemberVariantSwitch") return L.MemberVariantSwitch;
    if (n == "VariantCode") return L.VariantCode;
    if (n == "ProgramRight") return L.ProgramRight;
    if (n == "TodayDate") return L.TodayDate;
    if (n == "InstallationNumber") return L.InstallationNumber;
    if (n == "SelectedEntryType") return L.SelectedEntryType;
    if (n == "ProfileCheckValue") return L.ProfileCheckValue;
    if (n == "RegionCode") return L.RegionCode;
    if (n == "VersionText") return L.VersionText;
    if (n == "CalledProgram") return L.CalledProgram;
    if (n == "AddressCount") return L.AddressCount;
    if (n == "SelectedEntryText") return L.SelectedEntryText;
    if (n == "DialogControlCopy") return L.DialogControlCopy;
    if (n == "CallWorkArea") return L.CallWorkArea;
    return L.ShellWindowData;
  };
  for (const Case& c : cases) {
    Field t = pick(kCommonAreaTarmik, c.name), g = pick(kCommonAreaGravil, c.name);
    EXPECT_EQ(t.offset, c.tarmik.offset) << c.name;
    EXPECT_EQ(t.length, c.tarmik.length) << c.name;
    EXPECT_EQ(g.offset, c.gravil.offset) << c.name;
    EXPECT_EQ(g.length, c.gravil.length) << c.name;
  }
  EXPECT_EQ(kCommonAreaTarmik.versionText, "034 - 13.12.2022019");
  EXPECT_EQ(kCommonAreaGravil.versionText, "030016");
}

}  // namespace
}  // namespace records
