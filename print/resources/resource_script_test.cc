// The resource script's names: read from a header's declarations, put in as numbers where the
// script has a word of its own, left alone in texts and comments, and a name the header lacks
// refused with its line.
#include "print/resources/resource_script.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "print/engine/preview_ids.h"
#include "print/engine/preview_toolbar.h"

namespace print::resources {
namespace {

TEST(ResourceScript, ReadsEachPlainDeclarationOfTheHeader) {
  NamedIds ids = readNamedIds(
      "constexpr UINT kCmdA = 1114;\n"
      "  constexpr UINT kCmdHex = 0x15DE;   // 5598\n"
      "constexpr UINT kMsgLater = WM_USER + 1;\n"
      "constexpr int kBufferSize = 252;\n"
      "// constexpr UINT kInComment = 7;\n"
      "constexpr UINT kLast = 1093;");
  EXPECT_EQ(ids, (NamedIds{{"kCmdA", 1114}, {"kCmdHex", 5598}, {"kLast", 1093}}));
}

TEST(ResourceScript, PutsInTheNumbersOfTheNamesAndNothingElse) {
  const NamedIds ids = {{"kCmdA", 1114}, {"kCmdB", 1115}, {"kControl", 1093}};
  struct Case {
    const char* script;
    const char* want;  // the text, or the error
  } cases[] = {
      {"  item kCmdA \"&Nächste Seite\\tBild ab\"\n", "  item 1114 \"&Nächste Seite\\tBild ab\"\n"},
      {"  key PgDn kCmdB\n  key Ctrl+O 1542\n", "  key PgDn 1115\n  key Ctrl+O 1542\n"},
      {"  control kControl class:QORX 0 24 600 476 \"\" hscroll", "  control 1093 class:QORX 0 24 600 476 \"\" hscroll"},
      // Texts keep their words, escaped quotes included; comment lines stay whole.
      {"string kCmdA \"kCmdB: \\\"kCmdA\\\" kUnknown\"\n", "string 1114 \"kCmdB: \\\"kCmdA\\\" kUnknown\"\n"},
      {"# item kUnknown \"x\"\n\nKZRES 1\n", "# item kUnknown \"x\"\n\nKZRES 1\n"},
      // A name is a whole word: neither its longer nor its shorter form stands for it.
      {"KZRES 1\nitem kCmdAB \"x\"\n", "Zeile 2: unbekannter Name kCmdAB"},
      {"item kCmd \"x\"\n", "Zeile 1: unbekannter Name kCmd"},
      {"item 1 \"a\"\nitem 2 \"b\"\nkey F5 kRedraw\n", "Zeile 3: unbekannter Name kRedraw"},
  };
  for (const Case& c : cases) {
    Resolved r = resolveNames(c.script, ids);
    EXPECT_EQ(r.error.empty() ? r.text : r.error, c.want) << c.script;
  }
}

std::string fileText(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The build's own inputs: the script resolves against preview_ids.h, and the numbers read from the
// header are the ones the code compiles with.
TEST(ResourceScript, TheLibrarysScriptResolvesWithTheCompiledNumbers) {
  NamedIds ids = readNamedIds(fileText(KZ_PREVIEW_IDS));
  Resolved r = resolveNames(fileText(KZRES_SCRIPT), ids);
  EXPECT_EQ(r.error, "");
  using namespace print::engine::ids;
  const std::pair<const char*, UINT> named[] = {{"kCmdNextPage", kCmdNextPage}, {"kCmdZoomChosen", kCmdZoomChosen},
                                                {"kCmdJobSetup", kCmdJobSetup}, {"kCmdHelp", kCmdHelp},
                                                {"kPreviewControlId", kPreviewControlId}, {"kTabControlId", kTabControlId}};
  for (auto [name, value] : named) EXPECT_EQ(ids[name], value) << name;
  for (const print::engine::ToolButton& b : print::engine::kPreviewToolbar) {
    bool declared = b.command == 0;
    for (const auto& id : ids) declared = declared || id.second == b.command;
    EXPECT_TRUE(declared) << b.command;
  }
}

}  // namespace
}  // namespace print::resources
