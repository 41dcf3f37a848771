// The resource library's script with the preview's names in it: kzres.krc writes an id that
// print/engine/preview_ids.h declares by its name (`item kCmdNextPage "..."`), so that a search
// for the name finds the menu item, the key and the tooltip. kzres_images reads the names and
// their numbers from the header and puts the numbers in before the window library reads the script.
//
//   NamedIds ids = readNamedIds(headerText);   // every `constexpr UINT kName = 1114;`
//   Resolved r = resolveNames(scriptText, ids);
//   if (!r.error.empty()) ... "Zeile 7: unbekannter Name kCmdNextPag" ...
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace print::resources {

using NamedIds = std::map<std::string, unsigned, std::less<>>;

// The ids that `header` declares one a line as `constexpr UINT kName = NUMBER;` (decimal or
// 0x-hexadecimal, a comment may follow). Other lines, such as `WM_USER + 1` forms, are passed over.
NamedIds readNamedIds(std::string_view header);

struct Resolved {
  std::string text;   // the script with numbers for the names
  std::string error;  // empty, or the first line with a name that `ids` does not hold
};

// `script` with each word that is a name (k, a capital letter, then letters, digits and _) replaced
// by its number; quoted texts and comment lines stay as they are, and so does everything else.
Resolved resolveNames(std::string_view script, const NamedIds& ids);

}  // namespace print::resources
