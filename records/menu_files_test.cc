/*
 * Checks the key builders byte by byte, and checks that bytewise order of the keys follows numeric
 * and client order. It then checks that the filled requests put each field where its layout says
 * and leave the rest as it was.
 */
#include "records/menu_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "records/requests.h"

namespace records {
namespace {

using ByteString = std::vector<std::uint8_t>;
// Copies a key array into a vector, so EXPECT_EQ can compare it with a byte list literal.
template <std::size_t N>
ByteString bytesOf(const std::array<std::uint8_t, N>& a) {
  return {a.begin(), a.end()};
}

TEST(MenuFiles, MenuKeysArePackedAndSortBytewiseInNumericOrder) {
  EXPECT_EQ(bytesOf(menuKey(0, 0)), (ByteString{0x00, 0x0C, 0x00, 0x0C, 0x00, 0x0C}));
  EXPECT_EQ(bytesOf(menuKey(19, 10)), (ByteString{0x00, 0x0C, 0x01, 0x9C, 0x01, 0x0C}));
  EXPECT_EQ(bytesOf(menuKey(100, 0)), (ByteString{0x00, 0x0C, 0x10, 0x0C, 0x00, 0x0C}));
  EXPECT_EQ(bytesOf(menuKey(775, 775)), (ByteString{0x00, 0x0C, 0x77, 0x5C, 0x77, 0x5C}));
  EXPECT_LT(menuKey(19, 10), menuKey(100, 0));  // std::array compares as unsigned bytes

  MenuRecord m;
  setMenuKey(m, 19, 10);
  EXPECT_EQ(packed(m, MenuRecordLayout::MenuRoot), 0);
  EXPECT_EQ(packed(m, MenuRecordLayout::MenuNumber), 19);
  EXPECT_EQ(packed(m, MenuRecordLayout::EntryNumber), 10);
  // A fresh record is all blanks, and setting the key leaves every byte from 6 on as it was.
  EXPECT_TRUE(std::all_of(m.bytes.begin() + 6, m.bytes.end(), [](std::uint8_t b) { return b == ' '; }));
}

TEST(MenuFiles, RightsKeyEndsInABlankAfterTheProgram) {
  RightsKey k = rightsKey(1, "MEIER", "PX03");
  // Client 1 is packed 00 1C, "MEIER" is padded to ten characters, and the program "PX03" leaves
  // the fifth program byte as a blank.
  ByteString want = {0x00, 0x1C, 'M', 'E', 'I', 'E', 'R', ' ', ' ', ' ', ' ', ' ', 'P', 'X', '0', '3', ' '};
  EXPECT_EQ(bytesOf(k), want);
  // A submenu entry has no program: five blanks.
  RightsKey sub = rightsKey(1, "MEIER", "");
  EXPECT_TRUE(std::all_of(sub.begin() + 12, sub.end(), [](std::uint8_t b) { return b == ' '; }));

  RightsRecord r;
  setRightsKey(r, 1, "MEIER", "PX03");
  EXPECT_EQ(ByteString(r.bytes.begin(), r.bytes.begin() + 17), want);
}

TEST(MenuFiles, UserAndSystemKeys) {
  EXPECT_EQ(bytesOf(userKey(7, "K-MEIER")),
            (ByteString{0x00, 0x7C, 'K', '-', 'M', 'E', 'I', 'E', 'R', ' ', ' ', ' '}));
  UserKeyBytes scan = userScanKey(7);
  EXPECT_EQ(bytesOf(scan), (ByteString{0x00, 0x7C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The scan key's zero bytes sort below the blank padding. Client 8's key sorts after all of
  // client 7's because the client code comes first.
  EXPECT_LT(scan, userKey(7, " "));   // every user of the client follows the scan key
  EXPECT_LT(userKey(7, "ZZZ"), userScanKey(8));
  EXPECT_EQ(bytesOf(systemKey()), (ByteString{0x30, 0x00, 0x0C, 0x00, 0x0C}));
  FT00Record s;
  setSystemKey(s);
  setText(s, FT00RecordLayout::SystemLockFlag, "J");
  EXPECT_EQ(s.bytes[160], 'J');
  EXPECT_EQ(ByteString(s.bytes.begin(), s.bytes.begin() + 5), bytesOf(systemKey()));
}

TEST(Requests, FilledRequests) {
  CodeRequest c = codeRequest('V', "MEIER");
  EXPECT_EQ(text(c, {0, 41}), std::string("VMEIER") + std::string(35, ' '));

  TitleRequest t = titleRequest("Mitglieder");
  EXPECT_EQ(t.bytes[0], 'Z');
  EXPECT_EQ(t.bytes[1], 0x00);
  EXPECT_EQ(t.bytes[2], 0x28);
  EXPECT_TRUE(equals(t, TitleRequestLayout::Text, "Mitglieder"));
  EXPECT_TRUE(equals(t, TitleRequestLayout::Filler, ""));

  SectionTitleRecord s;
  // Filling with 0xAA marks the bytes that setSectionTitle must not touch: the kind byte, the gap
  // before the title and the bytes after it.
  s.bytes.fill(0xAA);
  setSectionTitle(s, 18, "Hallenverwaltung");
  EXPECT_EQ(s.bytes[0], 0xAA);  // not set
  EXPECT_EQ(s.bytes[1], 0x00);
  EXPECT_EQ(s.bytes[2], 0x0C);
  EXPECT_EQ(s.bytes[3], 0x01);
  EXPECT_EQ(s.bytes[4], 0x8C);
  EXPECT_EQ(s.bytes[46], 0xAA);
  EXPECT_TRUE(equals(s, SectionTitleRecordLayout::TitleText, "Hallenverwaltung"));
  EXPECT_EQ(s.bytes[87], 0xAA);
}

}  // namespace
}  // namespace records
