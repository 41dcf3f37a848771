// The engine's C entries: each checks its arguments and hands on to the Engine.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/windows/resources.h"
#include "platform/windows/wnd.h"
#include "print/engine/kz.h"
#include "print/engine/preview_ids.h"
#include "print/engine/preview_records.h"
#include "print/engine/real/engine.h"
#include "print/engine/real/page_range.h"

using print::engine::Engine;
using print::engine::Preview;
using print::engine::Previews;
namespace w = platform::windows;
namespace pe = print::engine;

namespace {

KzResult truth(bool b) { return b ? 1u : 0u; }

std::string textOf(const char* s) { return s ? std::string(s) : std::string(); }

void copyText(char* buffer, std::size_t size, const std::string& text) {
  if (!buffer || size == 0) return;
  std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// The built-in settings and their configuration keys.
bool settingValue(KzArg a, KzArg b, KzArg c, long* value) {
  const pe::Config& cfg = Engine::get().config();
  std::string key = "setting." + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
  if (cfg.has(key)) {
    long v = cfg.integer(key, -1, 0, 0x7FFFFFFF);
    if (v < 0) return false;
    *value = v;
    return true;
  }
  pe::EngineSetting asked{a, b, c};
  if (asked == pe::kSettingPreviewHost) {
    *value = 1;  // the preview host is licensed
    return true;
  }
  if (asked == pe::kSettingZoomTable) {
    *value = cfg.integer("zoom.table", 1, 1, 3);
    return true;
  }
  return false;
}

int dialogResult(int r) { return r == w::IDOK ? 1 : 0; }

KzResult tool(HWND owner, w::UINT id) { return dialogResult(Engine::get().dialogs().tool(owner, id)); }

}  // namespace

extern "C" {

w::LRESULT PreviewDlgHook(HWND window, w::UINT message, w::WPARAM wParam, w::LPARAM lParam) {
  return Engine::get().hook(window, message, wParam, lParam);
}

KzResult RegisterPreviewWindow() { return truth(Engine::get().host().registerClasses()); }

KzResult UnRegisterPreviewWindow() { return truth(Engine::get().host().unregisterClasses()); }

KzResult QORKZQ32EntryPoint(HWND window, KzArg, const char* text, KzArg) {
  return truth(Engine::get().jobs().entryPoint(window, textOf(text)));
}

KzResult KZZoomDialog(HWND owner, KzArg, KzArg, KzArg, KzArg, KzArg) {
  return dialogResult(Engine::get().dialogs().zoom(owner));
}

KzResult KZPDFPrinterDialog(HWND owner, KzArg, KzArg, KzArg, KzArg, KzArg) {
  return dialogResult(Engine::get().dialogs().pdfPrinter(owner));
}

KzResult KZAttachPreview(KzArg, HWND view, KzArg, KzArg) {
  if (!w::IsWindow(view)) return 0;
  return Engine::get().previews().attach(view);
}

KzResult KZGetSetting(KzArg a, KzArg b, KzArg c, void* buffer, KzArg size, KzArg, KzArg) {
  long value = 0;
  if (!buffer || size == 0 || !settingValue(a, b, c, &value)) return 0;
  std::uint8_t bytes[4];
  pe::writeU32(bytes, static_cast<std::uint32_t>(value));
  std::memcpy(buffer, bytes, std::min<std::size_t>(size, 4));
  if (size > 4) std::memset(static_cast<std::uint8_t*>(buffer) + 4, 0, size - 4);
  return 1;
}

KzResult KZHostClosing(KzArg, KzArg, KzArg) {
  Engine::get().hostClosing();
  return 1;
}

KzResult KZLoadJobFile(const char* path, HWND window, KzArg) {
  if (!path || !*path) return 0;
  return truth(Engine::get().jobs().load(path, window));
}

KzResult KZCommandDialog(HWND window, std::uint8_t* block, KzArg) {
  std::uint32_t preview = 0;
  if (block) {
    if (pe::readU16(block) != pe::CommandDialogBlock::kSize) return 0;
    preview = pe::readU32(block + pe::CommandDialogBlock::kPreviewOffset);
  }
  return dialogResult(Engine::get().dialogs().command(window, preview));
}

KzResult KZOpenJobDialog(const char*, const char* caption, char* path, KzArg, std::uint8_t* params) {
  std::uint32_t owner = 0;
  const char* extension = nullptr;
  if (!path || !params || !pe::JobDialogParams::read(params, &owner, &extension)) return 0;
  return truth(Engine::get().dialogs().jobFile(true, owner, textOf(caption), nullptr, path));
}

KzResult KZSaveJobDialog(const char*, const char* caption, char* path, KzArg, std::uint8_t* params) {
  std::uint32_t owner = 0;
  const char* extension = nullptr;
  if (!path || !params || !pe::JobDialogParams::read(params, &owner, &extension)) return 0;
  return truth(Engine::get().dialogs().jobFile(false, owner, textOf(caption), extension, path));
}

KzResult KZHostClosed(KzArg, KzArg) {
  Engine::get().hostClosed();
  return 1;
}

KzResult KZHostReady(KzArg, KzArg) { return 1; }

KzResult KZEnumPrinters(KzArg position, char* name, char* second, std::uint32_t* flag, KzArg, KzArg) {
  static std::vector<std::string> names;
  if (position == 0 || names.empty()) names = Engine::get().output().printerNames();
  if (position >= names.size()) return 0;
  const std::string& n = names[position];
  bool pdf = n == pe::kPdfPrinter;
  copyText(name, pe::kPrinterNameBufferSize, n);
  copyText(second, pe::kPrinterNameBufferSize, pdf ? "PDF-Datei" : "Systemdrucker");
  // No printer is flagged: the print dialog shows a flagged one in brackets, and then cannot preselect
  // it by the name the preview control reports as its current printer.
  if (flag) *flag = 0;
  return position + 1;
}

KzResult KZGetCommandCheck(KzArg, KzArg command, std::uint32_t* check, std::uint32_t* second, KzArg, KzArg) {
  std::uint32_t value = 0;
  bool known = true;
  if (command == pe::kCmdPdfAsDefault)
    value = Engine::get().output().currentPrinter(nullptr) == pe::kPdfPrinter ? 1 : 0;
  else if (command != pe::kCmdEngineLog)
    known = false;
  if (check) *check = value;
  if (second) *second = 0;
  return truth(known);
}

KzResult KZGetWindowStates(KzArg, std::uint32_t* mainState, std::uint32_t* childState, KzArg, KzArg) {
  const pe::Config& cfg = Engine::get().config();
  if (mainState) *mainState = static_cast<std::uint32_t>(cfg.integer("window.main", 0, 0, 4));
  if (childState) *childState = static_cast<std::uint32_t>(cfg.integer("window.child", 0, 0, 4));
  return 1;
}

KzResult KZFeatureAvailable(KzArg, KzArg feature, KzArg, KzArg, KzArg, KzArg, KzArg) {
  std::vector<bool> offered;
  if (!pe::parseFeatureList(Engine::get().config().text("features", "all"), &offered)) return 0;
  return truth(feature < offered.size() && offered[feature]);
}

KzResult KZCheckPageRange(const char* range, KzArg, KzArg) {
  return truth(range && pe::parsePageRange(range, nullptr));
}

KzResult KZPreviewReady(KzArg preview, KzArg, KzArg) {
  Previews& previews = Engine::get().previews();
  if (!previews.byHandle(preview)) return 0;
  previews.ready(preview);
  return 1;
}

KzResult KZZoomCommand1113(KzArg preview, KzArg, HWND control, KzArg) {
  Previews& previews = Engine::get().previews();
  Preview* p = previews.find(preview, control);
  return truth(p && p->job && previews.zoomStep(*p, false));
}

KzResult KZZoomCommand1112(KzArg preview, KzArg, HWND control, KzArg) {
  Previews& previews = Engine::get().previews();
  Preview* p = previews.find(preview, control);
  return truth(p && p->job && previews.zoomStep(*p, true));
}

KzResult KZAboutDialog(HWND owner, const char* text1, const char* text2, KzArg, KzArg, KzArg, KzArg, KzArg) {
  return dialogResult(Engine::get().dialogs().about(owner, textOf(text1), textOf(text2)));
}

KzResult KZGetPreviewOptions(KzArg, KzArg, KzArg, KzArg, std::uint8_t* block, KzArg, KzArg, KzArg) {
  if (!block) return 0;
  pe::PreviewOptions options;
  const pe::Config& cfg = Engine::get().config();
  for (std::size_t offset = 2; offset + 4 <= pe::PreviewOptions::kSize; offset += 4) {
    long v = cfg.integer("option." + std::to_string(offset), 0, 0, 0x7FFFFFFF);
    pe::writeU32(options.data() + offset, static_cast<std::uint32_t>(v));
  }
  std::memcpy(block, options.data(), pe::PreviewOptions::kSize);
  return 1;
}

KzResult KZCommandDisabled(HWND window, KzArg preview, KzArg command, const std::uint8_t* options, KzArg) {
  Previews& previews = Engine::get().previews();
  return truth(previews.commandDisabled(previews.find(preview, window), command, options));
}

KzResult KZPreviewCommand1360(KzArg preview, HWND view, KzArg, KzArg) {
  Previews& previews = Engine::get().previews();
  Preview* p = previews.find(preview, view);
  return truth(p && previews.reloadJob(*p));
}

const char* KZResourceLibraryName(KzArg, KzArg) {
  static std::string name;
  const char* env = std::getenv("KZ_RESOURCE_LIBRARY");
  name = env && *env ? env : KZ_RESOURCE_LIBRARY;
  return name.c_str();
}

KzResult KZGetInfo(KzArg kind, std::uint8_t* record, KzArg, KzArg) {
  if (!record || pe::readU16(record) != pe::InfoRecord::kSize) return 0;
  const pe::Config& cfg = Engine::get().config();
  std::string key = "info." + std::to_string(kind) + ".count";
  // The printers: the PDF printer and the system's.
  long count = cfg.integer(key, kind == pe::InfoRecord::kKindPrinters ? 2 : -1, 0, 0xFFFF);
  if (count < 0) return 0;
  pe::writeU16(record + 2, static_cast<std::uint16_t>(count));
  return 1;
}

// The control panel's tools: tool 1001 reads the configuration again, so a changed feature list
// shows on the rebuilt panel.
KzResult KZPanelDialog1001(HWND owner, KzArg, KzArg, KzArg, KzArg, KzArg, KzArg) {
  if (Engine::get().dialogs().tool(owner, 1001) != w::IDOK) return 0;
  Engine::get().reloadConfig();
  return 1;
}
KzResult KZPanelDialog1002(HWND owner, KzArg, KzArg, KzArg, KzArg, KzArg) { return tool(owner, 1002); }
KzResult KZPanelDialog1003(HWND owner, KzArg, KzArg, KzArg, KzArg, KzArg, KzArg) { return tool(owner, 1003); }
KzResult KZPanelDialog1015(HWND owner, KzArg, KzArg, KzArg, KzArg, KzArg, KzArg) { return tool(owner, 1015); }
KzResult KZPanelDialog1016(HWND owner, KzArg, KzArg, KzArg, KzArg, KzArg, KzArg) { return tool(owner, 1016); }
KzResult KZPanelDialog1030(HWND owner, KzArg, KzArg, KzArg, KzArg, KzArg) { return tool(owner, 1030); }
KzResult KZPanelDialog1031(HWND owner, KzArg, KzArg, KzArg, KzArg, KzArg) { return tool(owner, 1031); }
KzResult KZPanelDialog1037(HWND owner, KzArg, KzArg, KzArg, KzArg, KzArg) { return tool(owner, 1037); }
KzResult KZPanelDialog1273(HWND owner, KzArg, KzArg, KzArg, KzArg, KzArg, KzArg) { return tool(owner, 1273); }
KzResult KZPanelDialog1274(HWND owner, KzArg, KzArg, KzArg, KzArg, KzArg) { return tool(owner, 1274); }
KzResult KZPanelDialog1341(HWND owner, KzArg, KzArg, KzArg, KzArg) { return tool(owner, 1341); }
KzResult KZPanelDialog1451(HWND owner, KzArg, KzArg, KzArg, KzArg) { return tool(owner, 1451); }
KzResult KZPanelDialog1709(HWND owner, KzArg, KzArg, KzArg, KzArg, KzArg) { return tool(owner, 1709); }
KzResult KZPanelDialog1716(HWND owner, KzArg, KzArg, KzArg, KzArg, KzArg) { return tool(owner, 1716); }
KzResult KZPanelDialog1717(HWND owner, KzArg, KzArg, KzArg, KzArg, KzArg) { return tool(owner, 1717); }
KzResult KZPanelDialog1732(HWND owner, KzArg, KzArg, KzArg, KzArg, KzArg) { return tool(owner, 1732); }
KzResult KZPanelDialog1777(HWND owner, KzArg, KzArg, KzArg, KzArg, KzArg, KzArg) { return tool(owner, 1777); }
KzResult KZPanelDialog1778(HWND owner, KzArg, KzArg, KzArg, KzArg, KzArg) { return tool(owner, 1778); }
KzResult KZPanelDialog1814(HWND owner, KzArg, KzArg, KzArg, KzArg, KzArg) { return tool(owner, 1814); }
KzResult KZPanelDialog1845(HWND owner, KzArg, KzArg, KzArg, KzArg, KzArg) { return tool(owner, 1845); }
KzResult KZPanelDialog1857(HWND owner, KzArg, KzArg, KzArg, KzArg, KzArg) { return tool(owner, 1857); }

KzResult KZSetCommandLine(const char* fileName, KzArg, KzArg) {
  return truth(Engine::get().jobs().setCommandLine(textOf(fileName)));
}

KzResult KZModalScope(KzArg, KzArg enter, KzArg, KzArg) {
  static int depth = 0;
  depth = enter ? depth + 1 : std::max(0, depth - 1);
  return 1;
}

KzResult KZSetZoom(KzArg preview, KzArg, KzArg percent, KzArg, KzArg) {
  Previews& previews = Engine::get().previews();
  Preview* p = previews.byHandle(preview);
  return truth(p && previews.setZoom(*p, static_cast<int>(std::min<KzArg>(percent, 0xFFFF))));
}

KzResult KZViewMode(HWND view, KzArg preview, KzArg op, KzArg mode, KzArg, KzArg) {
  Previews& previews = Engine::get().previews();
  Preview* p = previews.find(preview, view);
  if (!p) return 0;
  if (op == pe::kViewModeAsk) return static_cast<KzResult>(p->viewMode);
  if (op == pe::kViewModeSet) return truth(previews.setViewMode(*p, mode));
  return 0;
}

}  // extern "C"
