// The German words for a system error number, for the lines and messages that our own programs,
// stand-ins and tools write ("rftool: saetze.txt kann nicht gelesen werden (nicht vorhanden)"):
// the C library's are English on most systems. One table for all of them.
//
//   std::fprintf(stderr, "rftool: %s kann nicht gelesen werden (%s)\n", name, systemErrorText(errno).c_str());
#pragma once

#include <cerrno>
#include <string>

namespace platform::door {

inline std::string systemErrorText(int error) {
  switch (error) {
    case ENOENT: return "nicht vorhanden";
    case EACCES: return "keine Berechtigung";
    case EPERM: return "nicht erlaubt";
    case ENOTDIR: return "kein Ordner";
    case EISDIR: return "ein Ordner";
    case EEXIST: return "schon vorhanden";
    case ENAMETOOLONG: return "Name zu lang";
    case ELOOP: return "zu viele oder unerlaubte Verknüpfungen";
    case ENOSPC: return "kein Platz mehr auf dem Datenträger";
    case EDQUOT: return "Speicherkontingent erschöpft";
    case EROFS: return "schreibgeschützter Datenträger";
    case EFBIG: return "Datei zu groß";
    case EIO: return "Ein-/Ausgabefehler";
    case ENOMEM: return "nicht genug Speicher";
    case EMFILE:
    case ENFILE: return "zu viele offene Dateien";
    case EBUSY: return "belegt";
    default: return "Systemfehler " + std::to_string(error);
  }
}

}  // namespace platform::door
