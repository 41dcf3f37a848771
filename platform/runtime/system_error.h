// The German words for a system error number, for the lines that our own tools write ("rftool:
// saetze.txt kann nicht gelesen werden (nicht vorhanden)"): the C library's are English on most
// systems.
//
//   std::fprintf(stderr, "rftool: %s kann nicht gelesen werden (%s)\n", name, systemErrorText(errno).c_str());
#pragma once

#include <cerrno>
#include <string>

namespace platform::runtime {

inline std::string systemErrorText(int error) {
  switch (error) {
    case ENOENT: return "nicht vorhanden";
    case EACCES:
    case EPERM: return "keine Berechtigung";
    case ENOTDIR: return "ein Teil des Pfades ist kein Verzeichnis";
    case EISDIR: return "ist ein Verzeichnis";
    case EEXIST: return "schon vorhanden";
    case ENAMETOOLONG: return "Name zu lang";
    case ELOOP: return "zu viele oder unerlaubte Verknüpfungen";
    case ENOSPC: return "kein Platz mehr auf dem Datenträger";
    case EDQUOT: return "Speicherkontingent erschöpft";
    case EROFS: return "schreibgeschützter Datenträger";
    case EIO: return "Ein-/Ausgabefehler";
    default: return "Systemfehler " + std::to_string(error);
  }
}

}  // namespace platform::runtime
