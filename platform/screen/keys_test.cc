#include "platform/screen/keys.h"

#include <gtest/gtest.h>

using namespace platform::screen;

namespace {

// Sequences (what follows ESC) of xterm, VT220, rxvt and the Linux console, whatever the
// terminal description says; "-" marks one that names no key and is dropped. A key of the
// keypad that bears a digit carries it.
TEST(EscapeSequences, CommonTerminalFormsGiveTheirKeys) {
  struct Case {
    const char* afterEsc;
    const char* key;
    char32_t digit = 0;
  };
  const Case cases[] = {
      {"[A", "UP"},     {"OB", "DOWN"},   {"[1;5C", "RIGHT"}, {"OD", "LEFT"},
      {"[H", "HOME"},   {"OH", "HOME"},   {"[1~", "HOME"},    {"[7~", "HOME"},
      {"[F", "END"},    {"OF", "END"},    {"[4~", "END"},     {"[8~", "END"},
      {"[2~", "INS"},   {"[3~", "DEL"},   {"[5~", "PGUP"},    {"[6~", "PGDN"},
      {"[4;5~", "END"}, {"OP", "F1"},     {"[11~", "F1"},     {"[[A", "F1"},
      {"OS", "F4"},     {"[14~", "F4"},   {"[[E", "F5"},      {"[15~", "F5"},
      {"[17~", "F6"},   {"[21~", "F10"},  {"[23~", "F11"},    {"[24~", "F12"},
      {"[1;2P", "S-F1"}, {"O2Q", "S-F2"}, {"[18;2~", "S-F7"}, {"[19;2~", "S-F8"},
      {"[31~", "S-F7"}, {"[32~", "S-F8"}, {"OM", "ENTER"},
      {"[99~", "-"},    {"[200~", "-"},   {"[Z", "-"},        {"[2;5H", "-"},
      {"[7$", "HOME"},  {"[<0;3;4M", "-"}, {"x", "-"},        {"O", "-"},
      // rxvt: arrows with Shift and with Ctrl, editing keys with Ctrl, Shift and both, function
      // keys with Ctrl, with Ctrl and Shift.
      {"[a", "UP"},     {"[b", "DOWN"},   {"[c", "RIGHT"},    {"[d", "LEFT"},
      {"Oa", "UP"},     {"Ob", "DOWN"},   {"Oc", "RIGHT"},    {"Od", "LEFT"},
      {"[2^", "INS"},   {"[3$", "DEL"},   {"[5^", "PGUP"},    {"[6@", "PGDN"},
      {"[7^", "HOME"},  {"[8$", "END"},   {"[8@", "END"},     {"[11^", "F1"},
      {"[15^", "F5"},   {"[31^", "S-F7"}, {"[32@", "S-F8"},   {"[e", "-"},
      // The keypad in application mode (rxvt and the Linux console send these with Num Lock
      // on and off).
      {"Op", "INS", '0'}, {"Oq", "END", '1'},  {"Or", "DOWN", '2'}, {"Os", "PGDN", '3'},
      {"Ot", "LEFT", '4'}, {"Ou", "5"},         {"Ov", "RIGHT", '6'}, {"Ow", "HOME", '7'},
      {"Ox", "UP", '8'},  {"Oy", "PGUP", '9'}, {"On", "DEL", '.'},  {"Oj", "*"},
      {"Ok", "+"},        {"Ol", ","},          {"Oo", "/"},
  };
  for (const Case& c : cases) {
    auto k = decodeSequence(c.afterEsc);
    EXPECT_EQ(k ? keyName(*k) : "-", c.key) << "ESC " << c.afterEsc;
    if (k && k->key != Key::Char) {
      EXPECT_EQ(k->ch, c.digit) << "ESC " << c.afterEsc;
    }
  }
}

TEST(EscapeSequences, ASequenceIsCompleteAtItsFinalByte) {
  EXPECT_FALSE(sequenceComplete(""));
  EXPECT_FALSE(sequenceComplete("["));
  EXPECT_FALSE(sequenceComplete("[2"));
  EXPECT_FALSE(sequenceComplete("[1;"));
  EXPECT_TRUE(sequenceComplete("[2~"));
  EXPECT_FALSE(sequenceComplete("[["));
  EXPECT_TRUE(sequenceComplete("[[B"));
  EXPECT_FALSE(sequenceComplete("[M!!"));  // a mouse report has three bytes after M
  EXPECT_TRUE(sequenceComplete("[M!!!"));
  EXPECT_FALSE(sequenceComplete("O"));
  EXPECT_TRUE(sequenceComplete("OP"));
  EXPECT_TRUE(sequenceComplete("j"));  // Alt and a character
  EXPECT_TRUE(sequenceComplete("[0;0;0;0;0;0;0;0"));  // too long for a key: given up
}

}  // namespace
