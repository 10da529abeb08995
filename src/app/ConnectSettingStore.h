#pragma once

#include <QString>
#include <QStringList>

namespace morv {

// What storing a connect string came to, in the lines a person is told, in this order: why it
// was refused; or what became of the value on the way (a path made absolute, a database file
// that is not there), then where it was stored.
struct StoredConnectSetting {
    bool stored = false;
    QStringList lines;
};

// A connect string as it would be stored, for a front end that uses it before (or without)
// storing it: refused as storing refuses it (lines say why), or the value to store with what
// became of it on the way.
struct PreparedConnectSetting {
    bool acceptable = false;
    QString value;
    QStringList lines;
};
PreparedConnectSetting prepareConnectSetting(const QString& value);

// Stores a connect string where both programs read it, for either front end. A string whose
// server or database name the programs could not cut out is refused and nothing is stored: it
// would only move the refusal to the next start. An embedded database named by a relative path,
// or from "~", is stored absolute. The settings file is written readable by its owner only.
StoredConnectSetting storeConnectSetting(const QString& value);

} // namespace morv
