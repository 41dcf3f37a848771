// The scripted back end: keys from a script file, pictures and keys into a transcript file, both
// opened through the door (never through a link; a FIFO answers at once).
#include <sstream>
#include <vector>

#include "platform/door/io.h"
#include "platform/door/open.h"
#include "platform/screen/backend.h"

namespace platform::screen {

namespace {

// Replays the checked script tokens in order as keys and writes the transcript; readKey consumes
// each SHOT token itself and never hands it back as a key.
class ScriptBackend : public Backend {
 public:
  ScriptBackend(std::vector<std::string> tokens, platform::door::Fd out, Size size)
      : tokens_(std::move(tokens)), out_(std::move(out)), size_(size), last_(size.rows, size.cols) {}

  Size size() const override { return size_; }

  void begin(std::string_view title) override {
    note("=== " + std::string(title));
    // Only the first show after a begin writes a picture; later shows just keep the canvas for
    // SHOT, so each begin adds one picture to the transcript.
    picture_due_ = true;
  }

  void show(const Canvas& canvas, Rect focus) override {
    last_ = canvas;
    last_focus_ = focus;
    if (picture_due_) write(canvas.picture(focus));
    picture_due_ = false;
  }

  std::optional<KeyEvent> readKey() override {
    while (next_ < tokens_.size()) {
      const std::string& t = tokens_[next_++];
      if (t == "SHOT") {
        note("=== SHOT");
        // The whole canvas of the last show goes out, not just its focus rectangle.
        write(last_.picture(last_.whole()));
        continue;
      }
      return parseKeyToken(t);  // checked when the script was read
    }
    // At the end of the script every caller's loop ends (waitForRoom, runMenu and runBox return
    // false).
    return std::nullopt;
  }

  void note(std::string_view line) override {
    write(std::string(line) + '\n');
  }

  void close() override {}

 private:
  // Each piece in one write at the end of the transcript, as it comes.
  void write(const std::string& text) {
    // Each call writes one whole piece, so with the transcript file opened for writing at its end,
    // pieces follow one another in call order.
    if (out_) platform::door::writeAll(out_.get(), text.data(), text.size());
  }

  std::vector<std::string> tokens_;
  std::size_t next_ = 0;
  platform::door::Fd out_;
  Size size_;
  Canvas last_;
  Rect last_focus_;
  bool picture_due_ = false;
};

}  // namespace

std::unique_ptr<Backend> openScriptBackend(const std::string& scriptPath,
                                           const std::string& transcriptPath, Size size,
                                           std::string& error) {
  namespace door = platform::door;
  std::string script;
  // Scripts over 16 MiB (16 << 20 bytes) are refused, like unreadable ones.
  if (door::readSmallFile(scriptPath, script, std::size_t{16} << 20) != door::Why::None) {
    error = "Tastenskript " + scriptPath + " kann nicht gelesen werden";
    return nullptr;
  }
  std::istringstream in(script);
  std::vector<std::string> tokens;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // Everything from '#' to the end of a line is a comment.
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string w;
    while (words >> w) {
      // Every token is parsed once here, so readKey's parse of a replayed token cannot fail; the
      // error names the script line.
      if (w != "SHOT" && !parseKeyToken(w)) {
        error = "Tastenskript " + scriptPath + " Zeile " + std::to_string(lineNo) +
                ": unbekannte Taste \"" + w + "\"";
        return nullptr;
      }
      tokens.push_back(w);
    }
  }
  door::Opened out;
  // An empty transcript path opens nothing, and write then skips any Fd that tests false;
  // otherwise the file is opened or created (mode 0666) and set to write at its end.
  if (!transcriptPath.empty() &&
      (door::openOrCreateFile(transcriptPath, door::Access::ReadWrite, 0666, out) != door::Why::None ||
       !door::writeAtEnd(out.fd.get()))) {
    error = "Protokoll " + transcriptPath + " kann nicht geschrieben werden";
    return nullptr;
  }
  return std::make_unique<ScriptBackend>(std::move(tokens), std::move(out.fd), size);
}

}  // namespace platform::screen
