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
};

// The one failure type of the program: a number, a description and, where the failing
// statement has one, a source line number (0 when none).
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

private:
    int number_;
    QString description_;
    int lineNumber_;
    QByteArray what_;
};

} // namespace morv
