/*
 * Turns the names programs give into paths. Trailing blanks and NULs are cut, a leading $VAR
 * becomes the value of dd_VAR, VAR, TMPDIR or /tmp, and backslashes become slashes. variableFolder
 * uses the same lookup without reporting, and folderResolved resolves only the folder part through
 * realpath.
 */
#include "platform/files/file_names.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

namespace platform::files {

namespace {

// The value of dd_VAR, else of VAR; null when neither has one (set but empty counts as unset).
const char* variableValue(const std::string& var) {
  if (var.empty()) return nullptr;
  auto nonEmpty = [](const char* v) { return v && *v ? v : nullptr; };
  const char* value = nonEmpty(std::getenv(("dd_" + var).c_str()));
  return value ? value : nonEmpty(std::getenv(var.c_str()));
}

// Where a variable without a value leads: TMPDIR, else /tmp.
const char* fallbackFolder() {
  const char* value = std::getenv("TMPDIR");
  return value && *value ? value : "/tmp";
}

}  // namespace

std::string variableFolder(std::string_view var) {
  const char* value = variableValue(std::string(var));
  return value ? value : fallbackFolder();
}

// Trailing blanks and NULs are trimmed first, as a fixed-length name field pads with them.
std::string resolveFileName(std::string_view name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
  std::string out;
  if (!name.empty() && name.front() == '$') {
    // Without a separator the whole rest is the variable name: "$DATEN" alone yields just the
    // folder.
    auto sep = name.find_first_of("\\/", 1);
    // Example: "$DATEN\FX01.DAT" has sep 6, so var is substr(1, 5), "DATEN".
    std::string var(name.substr(1, sep == std::string_view::npos ? std::string_view::npos : sep - 1));
    const char* value = variableValue(var);
    if (!value) {
      value = fallbackFolder();
      const char* dd = std::getenv(("dd_" + var).c_str());
      const char* plain = std::getenv(var.c_str());
      auto state = [](const char* v) { return v ? "leer" : "nicht gesetzt"; };
      std::string line = "Dateinamen mit $" + var + ": " +
                         (!dd && !plain ? "weder dd_" + var + " noch " + var + " ist gesetzt"
                                        : "dd_" + var + " ist " + state(dd) + ", " + var + " ist " + state(plain)) +
                         "; verwendet wird " + value + "\n";
      // Each distinct message is written once per process, and the mutex guards the shared set
      // across threads.
      static std::mutex m;
      static std::set<std::string> told;
      std::lock_guard<std::mutex> guard(m);
      if (told.insert(line).second) std::fputs(line.c_str(), stderr);
    }
    out = value;
    // The rest is kept from the separator on, and the loop below turns a backslash there into a
    // slash.
    if (sep != std::string_view::npos) out.append(name.substr(sep));
  } else {
    out.assign(name);
  }
  for (auto& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string folderResolved(const std::string& path) {
  char* real = ::realpath(folderOf(path).c_str(), nullptr);
  // Where realpath fails, for example on a missing folder, the path is returned unchanged.
  if (!real) return path;
  std::string out = real;
  std::free(real);
  // realpath of the root gives "/", so no second slash is added.
  if (out.back() != '/') out += '/';
  return out + baseOf(path);
}

}  // namespace platform::files
