#include "platform/windows/qt/qt_start.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <QDir>
#include <QLibraryInfo>
#include <QString>
#include <QtGlobal>

namespace platform::windows::qt {

namespace {

QtMessageHandler g_next = nullptr;  // the handler before ours
bool g_installed = false;
bool g_starting = false;

std::string environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Whether Qt's Wayland platform plugin is installed (package qt6-wayland).
bool waylandPluginInstalled() {
  QStringList folders{QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms")};
  if (std::string own = environment("QT_QPA_PLATFORM_PLUGIN_PATH"); !own.empty())
    folders << QString::fromLocal8Bit(own.c_str());
  for (const QString& folder : folders)
    if (!QDir(folder).entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty()) return true;
  return false;
}

// The platforms that Qt tries, in its order: those that QT_QPA_PLATFORM names, or else Wayland
// in a Wayland session, then X.
std::vector<std::string> platformsTried() {
  std::vector<std::string> names;
  std::string chosen = environment("QT_QPA_PLATFORM");
  if (chosen.empty()) {
    if (!environment("WAYLAND_DISPLAY").empty() || environment("XDG_SESSION_TYPE") == "wayland")
      names.push_back("wayland");
    names.push_back("xcb");
    return names;
  }
  std::size_t at = 0;
  while (at <= chosen.size()) {
    std::size_t end = std::min(chosen.find(';', at), chosen.size());
    std::string name = chosen.substr(at, end - at);
    name = name.substr(0, name.find(':'));  // "xcb:option" names xcb
    if (!name.empty()) names.push_back(name);
    at = end + 1;
  }
  return names;
}

std::string reasonFor(const std::string& platform) {
  auto named = [](const char* variable) {
    std::string v = environment(variable);
    return v.empty() ? std::string(variable) + " ist nicht gesetzt" : std::string(variable) + "=" + v;
  };
  if (platform == "xcb") return "kein X-Server erreichbar (" + named("DISPLAY") + ")";
  if (platform.starts_with("wayland")) {
    if (!waylandPluginInstalled()) return "Qt kann Wayland nicht nutzen (das Paket qt6-wayland fehlt)";
    return "kein Wayland-Server erreichbar (" + named("WAYLAND_DISPLAY") + ")";
  }
  return "die Anzeige \"" + platform + "\" lässt sich nicht starten (QT_QPA_PLATFORM=" +
         environment("QT_QPA_PLATFORM") + ")";
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // Qt makes a folder of its own under $TMPDIR instead, as it should: nothing to tell the user.
  if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  if (g_starting) {
    if (type == QtFatalMsg) {
      // No platform could be started: Qt would abort. One line, and the process ends here.
      std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, MissingDisplay().c_str());
      std::fflush(stdout);
      std::fflush(stderr);
      ::_exit(1);
    }
    // What Qt tried on its way to a platform: told by the line above when it fails.
    if (context.category && std::string_view(context.category).starts_with("qt.qpa.")) return;
  }
  if (g_next) {
    g_next(type, context, text);
  } else {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  }
}

}  // namespace

QtStart::QtStart() {
  if (!g_installed) {
    g_next = qInstallMessageHandler(onMessage);
    g_installed = true;
  }
  g_starting = true;
}

void QtStart::done() { g_starting = false; }

std::string MissingDisplay() {
  std::string line;
  for (const std::string& platform : platformsTried()) {
    std::string reason = reasonFor(platform);
    if (line.find(reason) != std::string::npos) continue;
    if (!line.empty()) line += "; ";
    line += reason;
  }
  return line;
}

}  // namespace platform::windows::qt
