/*
 * Sets a ShellFields to the values the shell starts with and gives each of its four record files a
 * control block that ties the file name to its record area and a key definition block. The key
 * blocks are built by the first construction and shared by every later one, and the text fields,
 * menu stack and menu table are reset before any procedure of the shell reads them.
 */
#include "menu/shell/shell_fields.h"

#include "platform/files/keydef.h"
#include "records/field.h"

namespace menu::shell {

using namespace platform::files;

namespace {

// Each block stays in a function-local static so that the pointer handed back outlives the call;
// every call adds a block, so initKeyBlocks makes it run once per file.
const std::uint8_t* keyBlock(const char* notation) {
  // One block per file, built once; they live as long as the program.
  static std::vector<std::vector<std::uint8_t>> blocks;
  blocks.push_back(buildKeyDefinitionBlock({*parseKeyNotation(notation)}));
  return blocks.back().data();
}

const std::uint8_t* kFT00Keys = nullptr;
const std::uint8_t* kFX00Keys = nullptr;
const std::uint8_t* kFX01Keys = nullptr;
const std::uint8_t* kFX02Keys = nullptr;

void initKeyBlocks() {
  // Only the first ShellFields builds the four blocks; later ones reuse the pointers already set.
  if (kFT00Keys) return;
  kFT00Keys = keyBlock("0:5");
  kFX00Keys = keyBlock("0:12");
  kFX01Keys = keyBlock("0:6");
  kFX02Keys = keyBlock("0:17");
}

}  // namespace

ShellFields::ShellFields(const records::CommonAreaLayout& layout)
    : CommonArea(records::initialCommonArea(layout)) {
  initKeyBlocks();
  CommandLineText.fill(' ');
  ProgramToCall.fill(' ');
  LastCalledProgram.fill(' ');
  FT00 = indexedFile("FT00.DAT", SystemArea, kFT00Keys, ACCESS_DYNAMIC);
  FX00 = indexedFile("FX00.DAT", UserArea, kFX00Keys, ACCESS_RANDOM);
  FX01 = indexedFile("FX01.DAT", MenuArea, kFX01Keys, ACCESS_DYNAMIC);
  FX02 = indexedFile("FX02.DAT", RightsArea, kFX02Keys, ACCESS_DYNAMIC);
  records::setPacked(CurrentMenu, records::whole(CurrentMenu), 0);
  CurrentTitle.fill(' ');
  clearMenuStack();
  clearMenuTable();
  StatusWork.fill(' ');
  LockBanner.fill(' ');
}

void ShellFields::clearMenuStack() {
  for (auto& level : MenuStack) {
    level.LevelMenu.fill('0');
    level.LevelTitle.fill('0');
    level.SavedPosition = 0;
  }
}

void ShellFields::clearMenuTable() {
  for (auto& item : MenuTable) {
    item.ItemNumber.fill('0');
    item.ItemProgram.fill(' ');
    item.ItemType = ' ';
    item.ItemText.fill(' ');
  }
}

}  // namespace menu::shell
