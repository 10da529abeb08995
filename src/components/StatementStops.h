#pragma once

#include "StatementObserver.h"

#include <QList>
#include <QString>
#include <memory>

namespace morv {

// Stops a whole program at chosen statements, so that a script can act at a known point of a
// run instead of racing it: another client writes, a server is stopped, the process is
// killed. Set by the environment, for tests of the built programs:
//   MORV_HOLD_AT=POINT[;POINT...]  at each point the program creates the file named by
//                                  MORV_HOLD_FILE and waits until it is removed;
//   MORV_KILL_AT=POINT             at the point the process ends at once, as a kill would.
// A POINT is N, the Nth statement of the connection, or N:TEXT, the Nth statement that holds
// TEXT once square brackets are left out (so "INTO Adress (" finds an insert in every dialect).
// A point stops the program just before its statement is sent. A point with TEXT also finds
// what the connection tidies up after a commit ("1:DISCARD PLANS", "1:ANALYZE"), which no
// point N counts.
// Programs built with MORV_STATEMENT_STOPS off (those given away) never read the environment.
// Where they are read, the stops are announced as a warning, so that one left over in the
// environment never ends or stops a run unsaid, and a hold file that is there already is
// refused, never emptied.
class StatementStops : public StatementObserver {
public:
    enum class Action { Hold, Kill };
    struct Point {
        qint64 nth = 0;
        QString text;
        Action action = Action::Hold;
        qint64 seen = 0;
    };

    // Null when the environment names no point, or the program is built without stops.
    // Throws a Failure for a point that cannot be read and for a hold file that is there.
    static std::unique_ptr<StatementStops> fromEnvironment();
    // Throws a Failure for a point that cannot be read.
    static QList<Point> parse(const QString& points, Action action);

    StatementStops(QList<Point> points, QString holdFile);
    // Throws a Failure where a hold cannot make its file, or finds it there already.
    void beforeStatement(const QString& sql) override;
    void beforeHousekeeping(const QString& sql) override;

private:
    void stopAt(const QString& sql, bool counted);
    void hold() const;

    QList<Point> points_;
    QString holdFile_;
    qint64 statements_ = 0;
};

} // namespace morv
