// The scripted back end: keys from a script file, pictures and keys into a transcript file.
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/screen/backend.h"

namespace platform::screen {

namespace {

class ScriptBackend : public Backend {
 public:
  ScriptBackend(std::vector<std::string> tokens, std::unique_ptr<std::ofstream> out, Size size)
      : tokens_(std::move(tokens)), out_(std::move(out)), size_(size), last_(size.rows, size.cols) {}

  Size size() const override { return size_; }

  void begin(std::string_view title) override {
    note("=== " + std::string(title));
    picture_due_ = true;
  }

  void show(const Canvas& canvas, Rect focus) override {
    last_ = canvas;
    last_focus_ = focus;
    if (picture_due_ && out_) *out_ << canvas.picture(focus) << std::flush;
    picture_due_ = false;
  }

  std::optional<KeyEvent> readKey() override {
    while (next_ < tokens_.size()) {
      const std::string& t = tokens_[next_++];
      if (t == "SHOT") {
        note("=== SHOT");
        if (out_) *out_ << last_.picture(last_.whole()) << std::flush;
        continue;
      }
      return parseKeyToken(t);  // checked when the script was read
    }
    return std::nullopt;
  }

  void note(std::string_view line) override {
    if (out_) *out_ << line << '\n' << std::flush;
  }

  void close() override {}

 private:
  std::vector<std::string> tokens_;
  std::size_t next_ = 0;
  std::unique_ptr<std::ofstream> out_;
  Size size_;
  Canvas last_;
  Rect last_focus_;
  bool picture_due_ = false;
};

}  // namespace

std::unique_ptr<Backend> openScriptBackend(const std::string& scriptPath,
                                           const std::string& transcriptPath, Size size,
                                           std::string& error) {
  std::ifstream in(scriptPath);
  if (!in) {
    error = "Tastenskript " + scriptPath + " kann nicht gelesen werden";
    return nullptr;
  }
  std::vector<std::string> tokens;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string w;
    while (words >> w) {
      if (w != "SHOT" && !parseKeyToken(w)) {
        error = "Tastenskript " + scriptPath + " Zeile " + std::to_string(lineNo) +
                ": unbekannte Taste \"" + w + "\"";
        return nullptr;
      }
      tokens.push_back(w);
    }
  }
  std::unique_ptr<std::ofstream> out;
  if (!transcriptPath.empty()) {
    out = std::make_unique<std::ofstream>(transcriptPath, std::ios::app);
    if (!*out) {
      error = "Protokoll " + transcriptPath + " kann nicht geschrieben werden";
      return nullptr;
    }
  }
  return std::make_unique<ScriptBackend>(std::move(tokens), std::move(out), size);
}

}  // namespace platform::screen
