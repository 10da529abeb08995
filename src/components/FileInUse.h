#pragma once

#include <QIODevice>
#include <QString>

class QFile;

namespace morv {

// On Windows a file that another program holds open without sharing it (a spreadsheet
// showing MIGRATION.csv, an editor with addrtemp) can be neither opened for writing, nor
// emptied, nor removed until that program lets it go. Elsewhere never so.
bool isHeldByAnotherProgram(const QString& path, QIODevice::OpenMode mode = QIODevice::WriteOnly);

// Why the file could not be opened in mode, for a report: the system's words, or, when
// another program holds it, that and what to do, in German.
QString openFailureReason(const QFile& file, QIODevice::OpenMode mode);

inline constexpr const char* heldByAnotherProgramText =
    "die Datei ist in einem anderen Programm geöffnet; dort schließen und noch einmal starten";

} // namespace morv
