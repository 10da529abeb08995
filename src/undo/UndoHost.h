#pragma once

#include "UserInteraction.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace morv {

class Failure;

// What became of one address or vehicle an undo considered.
struct UndoResult {
    enum class Kind { Address, Vehicle };

    Kind kind = Kind::Address;
    // AdreAddrId of an address, FahrFahrzeugID of a vehicle.
    qint32 orbKey = 0;
    // The export key of an address, the owner key of a vehicle, as the markers carry them.
    QString exportKey;
    // First name and surname of the first contact person; the plate of a vehicle.
    QString name;
    bool removed = false;
    // Why it stays; empty when it goes.
    QString reason;
};

// The undo's whole view of the face that drives it.
class UndoHost {
public:
    virtual ~UndoHost() = default;

    virtual void writeLog(const QString& text) = 0;
    // The log lines of a set at once.
    virtual void writeLogLines(const QStringList& lines)
    {
        for (const QString& line : lines)
            writeLog(line);
    }
    virtual void reportError(const Failure& failure, const QString& module,
                             const QString& procedure) = 0;
    virtual UserInteraction& interaction() = 0;
    // The undo has its lock and begins; the front ends start a new report.
    virtual void undoStarted() {}
    // The undo has ended, with its final message or its report still to come: the front ends
    // mark their reports whole.
    virtual void undoOver() {}
    // The addresses and vehicles whose outcome is stored (in a trial run: would be), handed
    // over batch by batch as the database commits them.
    virtual void unitsDecided(const QList<UndoResult>& results) { Q_UNUSED(results) }
    // The message that ends an undo which completed; a front end may say more after its text.
    virtual void showFinalMessage(const QString& title, const QString& text)
    {
        interaction().showMessage(title, text, MessageIcon::Information);
    }
};

} // namespace morv
