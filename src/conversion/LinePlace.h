#pragma once

#include <QString>

namespace morv {

class Failure;

// Where an export line stands: the file it was read from and its 1-based number. Every report
// about a line names it in the same form, so a user can go straight to the line.
struct LinePlace {
    QString file;
    qint64 number = 0;

    // "Datei /srv/export/DebiAddr, Zeile 7"
    QString text() const;
    // The failure with the place after its description: "… (Datei …, Zeile 7)". Everything
    // else stays as it was.
    Failure describe(const Failure& failure) const;
};

} // namespace morv
