/*
 * Fakes every print-engine entry with C linkage: each entry turns its arguments into Arg pairs
 * (the raw value and the logged text), call() packs them into a Call, and the one shared Engine
 * logs it and picks the answer. Engine::answer tries a handler set with on(), then the front of a
 * queued list, then a fixed scripted result, and only after those the built-in defaults. Scripting
 * an entry such as RegisterPreviewWindow or KZEnumPrinters therefore also turns off its default
 * behaviour. The engine lives in g_engine: engine() makes it on first use and reset() replaces it.
 * The preview control's window procedure reaches the same engine to log messages and to answer the
 * current printer.
 */
#include "print/engine/fake/fake_engine.h"

#include <cstring>

#include "platform/windows/wnd.h"
#include "print/engine/kz.h"
#include "print/engine/preview_ids.h"

namespace print::engine::fake {

namespace {
// Owned here: engine() creates it on first use and reset() deletes and replaces it, so no
// reference to it may be kept across a reset.
Engine* g_engine = nullptr;

// One argument both as passed (widened to 64 bits, with addresses as integers) and as it appears
// in the log.
struct Arg {
  std::uint64_t raw;
  std::string shown;
};

// Unsigned 32-bit values, shown in decimal.
Arg N(std::uint32_t v) { return {v, std::to_string(v)}; }
// Message parameters are shown as signed 64-bit values, so a value with the top bit set logs as a
// negative number.
Arg W(std::uint64_t v) { return {v, std::to_string(static_cast<std::int64_t>(v))}; }
// Reads the text now, when the Arg is made, so the log keeps the content as it was at call time
// even if a handler later writes into the same memory; a null text logs as null.
Arg S(const char* s) {
  return {static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(s)), s ? "\"" + std::string(s) + "\"" : "null"};
}
// Logs an address only as & or null; the memory it points to is never read.
Arg P(const void* p) {
  return {static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)), p ? "&" : "null"};
}

// The name becomes the Call's name, which is the key that script, queue and on use to find the
// answer, so it must match the string the test passes to them.
std::uint64_t call(const char* name, std::initializer_list<Arg> args) {
  Call c;
  c.name = name;
  for (const Arg& a : args) {
    c.args.push_back(a.raw);
    c.shown.push_back(a.shown);
  }
  return engine().answer(c);
}

// Every entry logs its name and its arguments the same way: numbers as they are, texts by their
// content, buffers and other addresses as "&".
Arg arg(std::uint32_t v) { return N(v); }
Arg arg(const char* s) { return S(s); }
// A writable char* is an output buffer the caller wants filled, so it logs as & and its possibly
// uninitialised content is not read; only const char* arguments are read as texts.
Arg arg(char* buffer) { return P(buffer); }
// Other pointers, such as byte blocks and uint32 out-parameters, also log as &.
Arg arg(const void* p) { return P(p); }

// Each parameter picks its arg overload by its static type; the 64-bit answer is narrowed to
// KzResult.
template <class... A>
KzResult logged(const char* name, A... args) {
  return static_cast<KzResult>(call(name, {arg(args)...}));
}

// The hook's texts travel as addresses in wParam or lParam; the log shows the texts.
std::uint64_t hookCall(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  using platform::windows::WM_COMMAND;
  // Treats a message parameter as the address of a text and logs that text.
  auto text = [](std::uintptr_t v) { return S(reinterpret_cast<const char*>(v)); };
  // By default both parameters log as numbers; only the cases below hold texts.
  Arg w = W(wParam), l = W(static_cast<std::uint64_t>(lParam));
  // Only the two print commands carry a text in lParam; other commands, such as a page number,
  // stay numbers.
  if (message == WM_COMMAND && (wParam == kCmdPrintCurrent || wParam == kCmdPrintAll))
    l = text(static_cast<std::uintptr_t>(lParam));
  if (message == kHookSaveJob) l = text(static_cast<std::uintptr_t>(lParam));
  // This hook message carries a text in each parameter; the test passes a page range in wParam and
  // a printer in lParam.
  if (message == kHookPrintRange) {
    w = text(wParam);
    l = text(static_cast<std::uintptr_t>(lParam));
  }
  return call("PreviewDlgHook", {N(window), N(message), w, l});
}

// The preview control's window procedure: logs every message; answers the current printer.
LRESULT previewControlProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  Engine& e = engine();
  // Only messages from WM_USER up are logged, so system messages sent during creation and
  // destruction stay out of controlMessages().
  if (msg >= platform::windows::WM_USER)
    e.logControlMessage(std::to_string(h) + " " + std::to_string(msg) + " " + std::to_string(wParam) + " " +
                        std::to_string(lParam));
  // Answers only when the caller passed a buffer and the test set a printer; otherwise the message
  // goes to DefWindowProc and the buffer is left as it was.
  if (msg == kCtlCurrentPrinter && wParam && !e.controlPrinter().empty()) {
    // Cut so that the name and its terminator fit in kCurrentPrinterBufferSize bytes.
    std::string name = e.controlPrinter().substr(0, kCurrentPrinterBufferSize - 1);
    std::memcpy(reinterpret_cast<char*>(wParam), name.c_str(), name.size() + 1);
    return 1;
  }
  return platform::windows::DefWindowProc(h, msg, wParam, lParam);
}
}  // namespace

// Builds, for example, KZSetZoom(7, 0, 75, 0, 0); a call with no arguments gives Name().
std::string Call::text() const {
  std::string s = name + "(";
  for (std::size_t i = 0; i < shown.size(); ++i) s += (i ? ", " : "") + shown[i];
  return s + ")";
}

// Copies s.size()+1 bytes without checking the buffer's size, so the buffer must be large enough;
// a null argument writes nothing.
void Call::setText(std::size_t i, const std::string& s) const {
  char* p = ptr<char>(i);
  if (p) std::memcpy(p, s.c_str(), s.size() + 1);
}

// Writes through writeU32 into the bytes that argument i points to; a null argument is skipped.
void Call::setU32(std::size_t i, std::uint32_t v) const {
  if (auto* p = ptr<std::uint8_t>(i)) writeU32(p, v);
}

void Call::setU16(std::size_t i, std::uint16_t v) const {
  if (auto* p = ptr<std::uint8_t>(i)) writeU16(p, v);
}

// Replaces any earlier fixed result for the entry; a handler or a non-empty queue still answers
// before it.
void Engine::script(const std::string& entry, std::uint64_t result) { fixed_[entry] = result; }

// Appends to the results already queued; each call takes one, and once the queue is empty the
// entry falls back to its fixed result or its default.
void Engine::queue(const std::string& entry, std::vector<std::uint64_t> results) {
  for (auto r : results) queued_[entry].push_back(r);
}

// Replaces any earlier handler; while set, the handler answers every call and hides the queue and
// the script.
void Engine::on(const std::string& entry, Handler handler) { handlers_[entry] = std::move(handler); }

std::vector<Call> Engine::calls(const std::string& entry) const {
  std::vector<Call> out;
  for (const Call& c : log_)
    if (c.name == entry) out.push_back(c);
  return out;
}

std::vector<std::string> Engine::lines() const {
  std::vector<std::string> out;
  for (const Call& c : log_) out.push_back(c.text());
  return out;
}

std::vector<std::string> Engine::names() const {
  std::vector<std::string> out;
  for (const Call& c : log_) out.push_back(c.name);
  return out;
}

// Logs the call before answering, so it is recorded even when a handler fills buffers; the logged
// texts are the ones captured when the call was made.
std::uint64_t Engine::answer(Call& call) {
  log_.push_back(call);
  const std::string& n = call.name;
  if (auto h = handlers_.find(n); h != handlers_.end()) return h->second(call);
  if (auto q = queued_.find(n); q != queued_.end() && !q->second.empty()) {
    std::uint64_t r = q->second.front();
    q->second.pop_front();
    return r;
  }
  if (auto f = fixed_.find(n); f != fixed_.end()) return f->second;
  // Returns the address of the engine's own string, which stays valid until resourceLibrary() is
  // changed or reset() deletes the engine.
  if (n == "KZResourceLibraryName") return reinterpret_cast<std::uintptr_t>(resourceLibrary_.c_str());
  if (n == "KZGetPreviewOptions") {
    // Argument 4 is the block; a null block is skipped, but the answer is still 1.
    if (auto* block = call.ptr<std::uint8_t>(4)) std::memcpy(block, options_.data(), PreviewOptions::kSize);
    return 1;
  }
  if (n == "KZEnumPrinters") {
    // Argument 0 is the position to list, and the answer is the next position, or 0 past the end.
    // With Laser and Fax listed: 0 gives Laser and answers 1, 1 gives Fax and answers 2, and 2
    // answers 0.
    std::size_t at = call.args.at(0);
    if (at >= printers_.size()) return 0;
    // The name goes into argument 1, cut to kPrinterNameBufferSize-1 characters plus the
    // terminator, and the flag goes into argument 3 as 1 or 0; argument 2 is not filled.
    call.setText(1, printers_[at].name.substr(0, kPrinterNameBufferSize - 1));
    call.setU32(3, printers_[at].flagged ? 1 : 0);
    return at + 1;
  }
  if (n == "RegisterPreviewWindow") {
    // Makes every later window of kPreviewControlClass run previewControlProc; the registration's
    // result is not checked and the answer is always 1.
    platform::windows::RegisterWindowClass(kPreviewControlClass, &previewControlProc);
    return 1;
  }
  if (n == "UnRegisterPreviewWindow") {
    platform::windows::UnregisterWindowClass(kPreviewControlClass);
    return 1;
  }
  // Every other unscripted entry answers 0 and fills nothing.
  return 0;
}

Engine& engine() {
  if (!g_engine) g_engine = new Engine;
  return *g_engine;
}

// Drops the old engine together with its script, log and control messages; references and pointers
// taken from the old engine no longer point to a live engine.
void reset() {
  delete g_engine;
  g_engine = new Engine;
}

}  // namespace print::engine::fake

using namespace print::engine;
using namespace print::engine::fake;
using platform::windows::LPARAM;
using platform::windows::UINT;
using platform::windows::WPARAM;

extern "C" {
// Goes through hookCall rather than logged, so text parameters are shown by content.
platform::windows::LRESULT PreviewDlgHook(HWND window, platform::windows::UINT message,
                                          platform::windows::WPARAM wParam, platform::windows::LPARAM lParam) {
  return static_cast<platform::windows::LRESULT>(hookCall(window, message, wParam, lParam));
}

KzResult RegisterPreviewWindow() {
  // __func__ makes the logged name equal to the entry's own name, which is the key the test
  // scripts by.
  return logged(__func__);
}

KzResult UnRegisterPreviewWindow() {
  return logged(__func__);
}

KzResult QORKZQ32EntryPoint(HWND window, KzArg zero1, const char* text, KzArg zero2) {
  return logged(__func__, window, zero1, text, zero2);
}

KzResult KZZoomDialog(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5) {
  return logged(__func__, owner, a1, a2, a3, a4, a5);
}

KzResult KZPDFPrinterDialog(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5) {
  return logged(__func__, owner, a1, a2, a3, a4, a5);
}

KzResult KZAttachPreview(KzArg zero, HWND view, KzArg z1, KzArg z2) {
  return logged(__func__, zero, view, z1, z2);
}

KzResult KZGetSetting(KzArg a, KzArg b, KzArg c, void* buffer, KzArg size, KzArg z1, KzArg z2) {
  return logged(__func__, a, b, c, buffer, size, z1, z2);
}

KzResult KZHostClosing(KzArg z0, KzArg z1, KzArg z2) {
  return logged(__func__, z0, z1, z2);
}

KzResult KZLoadJobFile(const char* path, HWND window, KzArg zero) {
  return logged(__func__, path, window, zero);
}

KzResult KZCommandDialog(HWND window, std::uint8_t* block, KzArg zero) {
  return logged(__func__, window, block, zero);
}

KzResult KZOpenJobDialog(const char* firstText, const char* caption, char* path, KzArg zero, std::uint8_t* params) {
  return logged(__func__, firstText, caption, path, zero, params);
}

KzResult KZSaveJobDialog(const char* firstText, const char* caption, char* path, KzArg zero, std::uint8_t* params) {
  return logged(__func__, firstText, caption, path, zero, params);
}

KzResult KZHostClosed(KzArg z0, KzArg z1) {
  return logged(__func__, z0, z1);
}

KzResult KZHostReady(KzArg z0, KzArg z1) {
  return logged(__func__, z0, z1);
}

KzResult KZPanelDialog1341(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4) {
  return logged(__func__, owner, a1, a2, a3, a4);
}

// Callers loop from position 0 and pass each answer back as the next position until it is 0; the
// default in answer fills name and flag.
KzResult KZEnumPrinters(KzArg position, char* name, char* second, std::uint32_t* flag, KzArg z1, KzArg z2) {
  return logged(__func__, position, name, second, flag, z1, z2);
}

KzResult KZGetCommandCheck(KzArg zero, KzArg command, std::uint32_t* check, std::uint32_t* second, KzArg z1, KzArg z2) {
  return logged(__func__, zero, command, check, second, z1, z2);
}

KzResult KZGetWindowStates(KzArg preview, std::uint32_t* mainState, std::uint32_t* childState, KzArg z1, KzArg z2) {
  return logged(__func__, preview, mainState, childState, z1, z2);
}

KzResult KZFeatureAvailable(KzArg zero, KzArg feature, KzArg z1, KzArg five, KzArg magic, KzArg z2, KzArg z3) {
  return logged(__func__, zero, feature, z1, five, magic, z2, z3);
}

KzResult KZPanelDialog1451(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4) {
  return logged(__func__, owner, a1, a2, a3, a4);
}

KzResult KZPanelDialog1732(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5) {
  return logged(__func__, owner, a1, a2, a3, a4, a5);
}

KzResult KZCheckPageRange(const char* range, KzArg z1, KzArg z2) {
  return logged(__func__, range, z1, z2);
}

KzResult KZPreviewReady(KzArg preview, KzArg z1, KzArg z2) {
  return logged(__func__, preview, z1, z2);
}

KzResult KZZoomCommand1113(KzArg preview, KzArg zero, HWND control, KzArg z1) {
  return logged(__func__, preview, zero, control, z1);
}

KzResult KZZoomCommand1112(KzArg preview, KzArg zero, HWND control, KzArg z1) {
  return logged(__func__, preview, zero, control, z1);
}

KzResult KZAboutDialog(HWND owner, const char* text1, const char* text2, KzArg z1, KzArg z2, KzArg resourceId, KzArg z3, KzArg z4) {
  return logged(__func__, owner, text1, text2, z1, z2, resourceId, z3, z4);
}

// The block is argument 4, which the default in answer fills from previewOptions().
KzResult KZGetPreviewOptions(KzArg z0, KzArg z1, KzArg one, KzArg five, std::uint8_t* block, KzArg z2, KzArg z3, KzArg z4) {
  return logged(__func__, z0, z1, one, five, block, z2, z3, z4);
}

KzResult KZCommandDisabled(HWND window, KzArg preview, KzArg command, const std::uint8_t* options, KzArg zero) {
  return logged(__func__, window, preview, command, options, zero);
}

KzResult KZPreviewCommand1360(KzArg preview, HWND view, KzArg z1, KzArg z2) {
  return logged(__func__, preview, view, z1, z2);
}

// Written out rather than through logged, because this entry returns a text address instead of a
// KzResult; the 64-bit answer is turned back into that address.
const char* KZResourceLibraryName(KzArg z0, KzArg z1) {
  return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(call("KZResourceLibraryName", {N(z0), N(z1)})));
}

KzResult KZPanelDialog1709(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5) {
  return logged(__func__, owner, a1, a2, a3, a4, a5);
}

KzResult KZGetInfo(KzArg kind, std::uint8_t* record, KzArg z1, KzArg z2) {
  return logged(__func__, kind, record, z1, z2);
}

KzResult KZPanelDialog1001(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5, KzArg a6) {
  return logged(__func__, owner, a1, a2, a3, a4, a5, a6);
}

KzResult KZPanelDialog1002(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5) {
  return logged(__func__, owner, a1, a2, a3, a4, a5);
}

KzResult KZPanelDialog1037(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5) {
  return logged(__func__, owner, a1, a2, a3, a4, a5);
}

KzResult KZPanelDialog1016(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5, KzArg a6) {
  return logged(__func__, owner, a1, a2, a3, a4, a5, a6);
}

KzResult KZPanelDialog1003(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5, KzArg a6) {
  return logged(__func__, owner, a1, a2, a3, a4, a5, a6);
}

KzResult KZPanelDialog1274(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5) {
  return logged(__func__, owner, a1, a2, a3, a4, a5);
}

KzResult KZPanelDialog1015(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5, KzArg a6) {
  return logged(__func__, owner, a1, a2, a3, a4, a5, a6);
}

KzResult KZPanelDialog1273(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5, KzArg a6) {
  return logged(__func__, owner, a1, a2, a3, a4, a5, a6);
}

KzResult KZPanelDialog1716(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5) {
  return logged(__func__, owner, a1, a2, a3, a4, a5);
}

KzResult KZPanelDialog1717(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5) {
  return logged(__func__, owner, a1, a2, a3, a4, a5);
}

KzResult KZPanelDialog1030(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5) {
  return logged(__func__, owner, a1, a2, a3, a4, a5);
}

KzResult KZPanelDialog1031(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5) {
  return logged(__func__, owner, a1, a2, a3, a4, a5);
}

KzResult KZPanelDialog1777(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5, KzArg a6) {
  return logged(__func__, owner, a1, a2, a3, a4, a5, a6);
}

KzResult KZPanelDialog1778(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5) {
  return logged(__func__, owner, a1, a2, a3, a4, a5);
}

KzResult KZSetCommandLine(const char* fileName, KzArg z1, KzArg z2) {
  return logged(__func__, fileName, z1, z2);
}

KzResult KZPanelDialog1814(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5) {
  return logged(__func__, owner, a1, a2, a3, a4, a5);
}

KzResult KZModalScope(KzArg instance, KzArg enter, KzArg z1, KzArg z2) {
  return logged(__func__, instance, enter, z1, z2);
}

KzResult KZPanelDialog1845(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5) {
  return logged(__func__, owner, a1, a2, a3, a4, a5);
}

KzResult KZPanelDialog1857(HWND owner, KzArg a1, KzArg a2, KzArg a3, KzArg a4, KzArg a5) {
  return logged(__func__, owner, a1, a2, a3, a4, a5);
}

KzResult KZSetZoom(KzArg preview, KzArg zero, KzArg percent, KzArg z1, KzArg z2) {
  return logged(__func__, preview, zero, percent, z1, z2);
}

KzResult KZViewMode(HWND view, KzArg preview, KzArg op, KzArg mode, KzArg z1, KzArg z2) {
  return logged(__func__, view, preview, op, mode, z1, z2);
}
}  // extern "C"
