#pragma once

#include <QString>
#include <exception>

namespace morv {

// Numbers of the failures the components raise. The data-access numbers follow the
// ones the Orb tools have always shown, so support recognises them.
enum class FailureNumber : int {
    Runtime = 5,          // a value that could not be converted where no local check exists
    FileAccess = 75,      // a file that could not be opened, read or written
    NoConnection = 3704,  // the database could not be reached or the connection is gone
    QueryRejected = 3709, // the database refused a query
    UpdateRefused = 3219, // the database refused to store a row
    UnknownColumn = 3265, // a column name that the recordset does not hold
    IdRangeExhausted = 3367,
    BadSource = 3001, // a recordset source the component cannot work with
    // The person asked the run to stop (Ctrl+C): it ends as a failure would, without a report.
    Interrupted = 18,
};

// What a failure of the database did beyond its own statement, where the database says so.
enum class FailureEffect {
    Statement,          // the statement alone failed, as far as anyone knows
    TransactionAborted, // the transaction takes no statement until rolled back to a savepoint
    TransactionLost,    // the server has rolled the whole transaction back
    // A COMMIT failed where the engine may have stored the transaction all the same: the
    // connection died while it ran. Only the database can tell; a later run reads it there.
    OutcomeUnknown,
};

// The one failure type of the program: a number, a description and, where the failing
// statement has one, a source line number (0 when none). A failure of the database also
// says what it did to the transaction, and whether it lost out to another client over locks.
class Failure : public std::exception {
public:
    Failure(int number, QString description, int lineNumber = 0)
        : number_(number), description_(std::move(description)), lineNumber_(lineNumber),
          what_(description_.toUtf8())
    {
    }
    Failure(FailureNumber number, QString description, int lineNumber = 0)
        : Failure(static_cast<int>(number), std::move(description), lineNumber)
    {
    }

    int number() const { return number_; }
    const QString& description() const { return description_; }
    int lineNumber() const { return lineNumber_; }
    const char* what() const noexcept override { return what_.constData(); }

    // Chosen as a deadlock's victim, or a lock waited for in vain: once the other client has
    // gone on, the same work may well succeed.
    bool isLockConflict() const { return lockConflict_; }
    FailureEffect effect() const { return effect_; }
    Failure& setLockConflict(bool conflict)
    {
        lockConflict_ = conflict;
        return *this;
    }
    Failure& setEffect(FailureEffect effect)
    {
        effect_ = effect;
        return *this;
    }
    // The same failure told in other words.
    Failure withDescription(QString description) const
    {
        Failure told(number_, std::move(description), lineNumber_);
        told.lockConflict_ = lockConflict_;
        told.effect_ = effect_;
        return told;
    }

private:
    int number_;
    QString description_;
    int lineNumber_;
    QByteArray what_;
    bool lockConflict_ = false;
    FailureEffect effect_ = FailureEffect::Statement;
};

} // namespace morv
