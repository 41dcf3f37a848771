/*
 * Builds the prime keys of the menu, rights, user and system files as fixed byte arrays, and
 * copies them into a record's key field. Every builder fills each byte of its array through the
 * packed and text setters. The user scan key is the exception: it starts zeroed, so its unset tail
 * stays binary zero.
 */
#include "records/menu_files.h"

#include <algorithm>

namespace records {

namespace {
// Writes the N key bytes from the key field's offset; N comes from the key array type, which is
// sized by that field's length.
template <std::size_t N>
void putKey(Bytes rec, Field key, const std::array<std::uint8_t, N>& bytes) {
  std::copy(bytes.begin(), bytes.end(), rec.begin() + static_cast<std::ptrdiff_t>(key.offset));
}
}  // namespace

MenuKey menuKey(int menu, int entry) {
  using L = MenuRecordLayout;
  MenuKey k;
  setPacked(k, L::MenuRoot, 0);
  setPacked(k, L::MenuNumber, menu);
  setPacked(k, L::EntryNumber, entry);
  return k;
}

void setMenuKey(Bytes menuRecord, int menu, int entry) {
  putKey(menuRecord, MenuRecordLayout::Key, menuKey(menu, entry));
}

RightsKey rightsKey(int clientCode, std::string_view userId, std::string_view program) {
  using L = RightsRecordLayout;
  RightsKey k;
  setPacked(k, L::ClientCode, clientCode);
  setText(k, L::UserId, userId);
  setText(k, L::RightsProgram, program);
  return k;
}

void setRightsKey(Bytes rightsRecord, int clientCode, std::string_view userId,
                  std::string_view program) {
  putKey(rightsRecord, RightsRecordLayout::Key, rightsKey(clientCode, userId, program));
}

UserKeyBytes userKey(int clientCode, std::string_view storedUserKey) {
  using L = UserRecordLayout;
  UserKeyBytes k;
  setPacked(k, L::ClientCode, clientCode);
  setText(k, L::UserKey, storedUserKey);
  return k;
}

void setUserKey(Bytes userRecord, int clientCode, std::string_view storedUserKey) {
  putKey(userRecord, UserRecordLayout::Key, userKey(clientCode, storedUserKey));
}

UserKeyBytes userScanKey(int clientCode) {
  // Value-initialised, so the ten bytes after the client code are X'00', below the blank that pads
  // any stored user key.
  UserKeyBytes k{};
  setPacked(k, UserRecordLayout::ClientCode, clientCode);
  return k;
}

FT00Key systemKey() {
  using L = FT00RecordLayout;
  FT00Key k;
  setText(k, L::Kind, "0");
  setPacked(k, L::FirstNumber, 0);
  setPacked(k, L::SecondNumber, 0);
  return k;
}

void setSystemKey(Bytes ft00Record) { putKey(ft00Record, FT00RecordLayout::Key, systemKey()); }

}  // namespace records
