#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace morv {

class Clock;
class DbConnection;

// One finding of the check of a database, in its group, marked with what it means for a run.
struct CheckFinding {
    // The groups in the order the report shows them.
    enum class Group {
        Server,
        StatementForms,
        Comparison,
        Tables,
        Rights,
        EarlierImports,
        Company,
        WriteTest
    };
    enum class Grade {
        Ok,
        Note,    // worth knowing; a run goes as it should
        Warning, // a run goes, but not as well as it might, or something is left to a person
        Error,   // stops a run: the text says what to do
    };
    Group group;
    Grade grade;
    QString text;
};

// What the check of a database found, for a person: by groups, one finding per line, and
// whether a run may begin.
class CheckReport {
public:
    void add(CheckFinding::Group group, CheckFinding::Grade grade, const QString& text);
    const QList<CheckFinding>& findings() const { return findings_; }
    // The findings that stop a run.
    qsizetype blocking() const;
    bool ready() const { return blocking() == 0; }
    // "Bereit für die Konvertierung." or why not.
    QString summary() const;
    // The groups in their order, each under its title, each finding on an indented line after
    // its mark (OK, Hinweis, Warnung, Fehler); the summary last.
    QStringList lines() const;

    static QString title(CheckFinding::Group group);
    static QString mark(CheckFinding::Grade grade);

private:
    QList<CheckFinding> findings_;
};

// What the check is given: the connect string as it is stored, and the company a run is to be
// for; without one the write test takes the first company with an active staff member.
struct CheckRequest {
    QString connectString;
    std::optional<qint32> company;
};

// Before the first run on a database: whether it will take the conversion. The server and its
// login, the statement forms a run will use there and why, how CreateBy and the keys compare,
// the tables with their rows, columns, numbering columns, triggers, foreign keys and checks,
// the rights of the login, earlier imports and the free keys, the company, and a write test: a
// trial run of one address and one vehicle through the run's own code, with its locks, rolled
// back at its end. Changes nothing; on the embedded database the file stays byte for byte as it
// was. Opens the database as a trial run does.
CheckReport checkDatabase(const CheckRequest& request, const Clock& clock);
// The same on a connection that is open, and free for a trial run.
CheckReport checkDatabase(DbConnection& connection, const CheckRequest& request,
                          const Clock& clock);

} // namespace morv
