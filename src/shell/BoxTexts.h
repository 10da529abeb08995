#pragma once

#include <QString>

namespace morv {

// The titles and buttons that the window's message boxes and dialogs share, each standing once.
inline const QString infoTitle = QStringLiteral("Info");
inline const QString attentionTitle = QStringLiteral("Achtung");
inline const QString notPossibleTitle = QStringLiteral("Nicht möglich");
inline const QString cancelCaption = QStringLiteral("Abbrechen");

} // namespace morv
