// The conversions' lock as each server receives it: the statements and their values, and what
// the server's answer means. A statement of the tests' own stands in for the server; the real
// PostgreSQL is met in tests/server/tst_ServerAccess.cpp.
#include "ConversionLock.h"
#include "DbConnection.h"
#include "ServerConversionLock.h"
#include "Statement.h"

#include <QTest>

using namespace morv;

namespace {

// One executed statement with its bound values, in the order in which the connection sent them.
struct Sent {
    QString sql;
    QVariantList values;
};

// Answers every statement with one row of one column.
class AnsweringStatement : public Statement {
public:
    // The list is held by reference and is shared by all statements the factory makes, so it must
    // outlive them. The test declares it before the connection for that reason.
    AnsweringStatement(QList<Sent>& sent, QVariant answer) : sent_(sent), answer_(std::move(answer))
    {
    }
    bool prepare(const QString& sql) override
    {
        sql_ = sql;
        return true;
    }
    bool exec(const QVariantList& values) override
    {
        // Recorded at execution, not in prepare(): a statement that is prepared but never run
        // leaves no entry.
        sent_.append({sql_, values});
        rowLeft_ = true;
        return true;
    }
    // Returns the old flag and clears it in one step: true for the single row, false on the next
    // call.
    bool next() override { return std::exchange(rowLeft_, false); }
    QVariant value(int) const override { return answer_; }
    QStringList columnNames() const override { return {QStringLiteral("granted")}; }
    void finish() override { rowLeft_ = false; }
    bool hasPendingResults() const override { return rowLeft_; }
    QVariant lastInsertId() const override { return {}; }
    QString errorText() const override { return {}; }

private:
    QList<Sent>& sent_;
    QVariant answer_;
    QString sql_;
    bool rowLeft_ = false;
};

} // namespace

class tst_ServerConversionLock : public QObject {
    Q_OBJECT

private slots:
    void serverAnswerDecides_data();
    void serverAnswerDecides();
};

void tst_ServerConversionLock::serverAnswerDecides_data()
{
    QTest::addColumn<SqlDialect>("dialect");
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<QString>("take");
    QTest::addColumn<QString>("release");
    QTest::addColumn<QVariant>("resource");

    // sp_getapplock returns 0 or 1 when the lock is granted and a negative number when it is not;
    // the CASE turns that into 1 or 0. With a timeout of 0 a lock held elsewhere is refused at
    // once instead of waited for. The texts are compared exactly, so a changed blank in the
    // production statement fails here.
    const QString applock = QStringLiteral(
        "SET NOCOUNT ON; DECLARE @granted int; EXEC @granted = sp_getapplock @Resource = ?, "
        "@LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; "
        "SELECT CASE WHEN @granted >= 0 THEN 1 ELSE 0 END");
    const QString appunlock =
        QStringLiteral("EXEC sp_releaseapplock @Resource = ?, @LockOwner = 'Session'");
    const QVariant name = QStringLiteral("MorvToOrb");
    QTest::newRow("SQL Server grants")
        << SqlDialect::SqlServer << QVariant(1) << true << applock << appunlock << name;
    QTest::newRow("SQL Server refuses")
        << SqlDialect::SqlServer << QVariant(0) << false << applock << appunlock << name;
    const QString advisory =
        QStringLiteral("SELECT CASE WHEN pg_try_advisory_lock(?) THEN 1 ELSE 0 END");
    const QString unlock = QStringLiteral("SELECT pg_advisory_unlock(?)");
    // pg_try_advisory_lock takes a bigint, not a name, so this dialect binds a 64-bit number where
    // SQL Server gets the text.
    const QVariant key = QVariant(qint64(0x4D6F7276546F4F72));
    QTest::newRow("PostgreSQL grants")
        << SqlDialect::PostgreSql << QVariant(1) << true << advisory << unlock << key;
    QTest::newRow("PostgreSQL refuses")
        << SqlDialect::PostgreSql << QVariant(0) << false << advisory << unlock << key;
}

void tst_ServerConversionLock::serverAnswerDecides()
{
    QFETCH(SqlDialect, dialect);
    QFETCH(QVariant, answer);
    QFETCH(bool, granted);
    QFETCH(QString, take);
    QFETCH(QString, release);
    QFETCH(QVariant, resource);
    QList<Sent> sent;
    // No connection of Qt's behind it: every statement is the test's.
    DbConnection connection(QStringLiteral("no-such-connection"), dialect, {},
                            QStringLiteral("Server"));
    connection.setStrictResults(true);
    connection.setStatementFactory(
        [&] { return std::make_unique<AnsweringStatement>(sent, answer); });

    {
        // The lock lives in this inner block, so its destructor has run before the final counts. A
        // second release from there would show up as a further entry in the list.
        const auto lock = ConversionLock::forConnection(connection);
        QCOMPARE(lock->tryLock(), granted);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].sql, take);
        QCOMPARE(sent[0].values, QVariantList{resource});
        // Held, it is not asked for again.
        QCOMPARE(lock->tryLock(), granted);
        // Granted: the second tryLock() answers from what the lock knows, and the count stays 1.
        // Refused: the server is asked again, which makes 2.
        QCOMPARE(sent.size(), granted ? 1 : 2);
        lock->release();
    }
    // Given back once, and only when it was held.
    if (granted) {
        // One take and one release, although both release() and the destructor have run.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.last().sql, release);
        QCOMPARE(sent.last().values, QVariantList{resource});
    } else {
        // Two takes and no release: the last statement is still the take, so nothing was given
        // back that was never held.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.last().sql, take);
    }
}

QTEST_GUILESS_MAIN(tst_ServerConversionLock)
#include "tst_ServerConversionLock.moc"
