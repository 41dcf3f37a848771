// The linked program PX07: its entry and the screen of its failed-open box.
#include <algorithm>

#include "menu/catalogue/updater.h"
#include "menu/screen/screen_routines.h"
#include "platform/runtime/call.h"
#include "records/common_area.h"

namespace menu::catalogue {

namespace {

// The box runs in the screenset that the shell has open: the updater's own screen routines get the
// shell's control block and window values; their data block is otherwise blank.
class ShellScreen : public UpdaterScreen {
 public:
  explicit ShellScreen(records::Bytes commonArea) : common_(commonArea) {}

  void reportError(std::span<std::uint8_t> controlBlock, std::span<std::uint8_t> windowValues,
                   const OpenFailureMessage& message) override {
    ScreenRoutines screen(common_, records::kTarmikLayouts, returnCode_, "PX07");
    records::Bytes data = screen.data();
    std::fill(data.begin(), data.end(), ' ');
    std::copy(controlBlock.begin(), controlBlock.end(), screen.control().begin());
    auto window = screen.layout().WindowValues;
    std::copy(windowValues.begin(), windowValues.end(),
              data.begin() + static_cast<std::ptrdiff_t>(window.offset));
    screen.setMessage(message);
    screen.ReportError();
    std::copy(screen.control().begin(), screen.control().end(), controlBlock.begin());
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(window.offset), windowValues.size(),
                windowValues.begin());
  }
  int returnCode() const override { return returnCode_; }

 private:
  records::Bytes common_;
  std::int32_t returnCode_ = 0;
};

}  // namespace

int px07Entry(int count, std::uint8_t** params) {
  if (count < 1 || params == nullptr || params[0] == nullptr) return 0;
  records::Bytes common(params[0], records::CommonAreaTarmikLayout::kSize);
  ShellScreen screen(common);
  MenuUpdate update(common, screen);
  return update.run();
}

void registerPx07() { platform::runtime::registerLinkedProgram("PX07", &px07Entry); }

}  // namespace menu::catalogue
