// The scripted fake print engine, for the tests of the print programs.
//
// The library kz_fake has every entry of kz.h. Each call is logged with its arguments (texts by
// their content at the time of the call, buffers and other addresses as "&") and answered from the
// script that the test set: a fixed result, a queue of results, or a handler that may also fill the
// caller's buffers. Unscripted entries answer 0 and fill nothing, except the defaults below.
//
// Defaults: KZResourceLibraryName answers resourceLibrary(); KZGetPreviewOptions copies
// previewOptions() into the block; KZEnumPrinters lists printers(); RegisterPreviewWindow registers
// the preview control's window class, whose windows log the messages they receive and answer
// kCtlCurrentPrinter with controlPrinter().
//
//   fake::Engine& e = fake::engine();    // reset by fake::reset()
//   e.script("KZCommandDisabled", 1);    // every call answers 1
//   e.on("KZOpenJobDialog", [](fake::Call& c) { c.setText(2, "/tmp/a.kzf"); return 1u; });
//   ... run the program's code ...
//   EXPECT_EQ(e.calls("KZSetZoom").at(0).text(), "KZSetZoom(7, 0, 75, 0, 0)");
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "print/engine/preview_records.h"

namespace print::engine::fake {

// One call: the entry's name and its arguments as passed (addresses as integers).
struct Call {
  std::string name;
  std::vector<std::uint64_t> args;
  std::vector<std::string> shown;  // the arguments as logged

  std::string text() const;  // "Name(a, b, ...)"
  // For handlers: the argument as an address.
  template <class T>
  T* ptr(std::size_t i) const { return reinterpret_cast<T*>(static_cast<std::uintptr_t>(args.at(i))); }
  // Copies `s` with its terminator into the buffer that argument i points to.
  void setText(std::size_t i, const std::string& s) const;
  void setU32(std::size_t i, std::uint32_t v) const;  // *(uint32*) argument i
  void setU16(std::size_t i, std::uint16_t v) const;
};

using Handler = std::function<std::uint64_t(Call&)>;

struct Printer {
  std::string name;
  bool flagged = false;
};

class Engine {
 public:
  // Answers.
  void script(const std::string& entry, std::uint64_t result);  // every call
  void queue(const std::string& entry, std::vector<std::uint64_t> results);  // then 0 / script
  void on(const std::string& entry, Handler handler);
  std::string& resourceLibrary() { return resourceLibrary_; }
  PreviewOptions& previewOptions() { return options_; }
  std::vector<Printer>& printers() { return printers_; }
  std::string& controlPrinter() { return controlPrinter_; }

  // The log.
  const std::vector<Call>& log() const { return log_; }
  std::vector<Call> calls(const std::string& entry) const;
  std::vector<std::string> lines() const;  // every call's text(), in order
  std::vector<std::string> names() const;  // every call's entry name, in order
  void clearLog() { log_.clear(); }
  // Messages received by preview control windows: "hwnd msg wParam lParam" per line.
  const std::vector<std::string>& controlMessages() const { return controlMessages_; }

  // Used by the entries.
  std::uint64_t answer(Call& call);
  void logControlMessage(const std::string& line) { controlMessages_.push_back(line); }

 private:
  std::map<std::string, std::uint64_t> fixed_;
  std::map<std::string, std::deque<std::uint64_t>> queued_;
  std::map<std::string, Handler> handlers_;
  std::string resourceLibrary_ = "kzres.krc";
  PreviewOptions options_;
  std::vector<Printer> printers_;
  std::string controlPrinter_;
  std::vector<Call> log_;
  std::vector<std::string> controlMessages_;
};

Engine& engine();
void reset();  // a fresh engine: no script, empty log

}  // namespace print::engine::fake
