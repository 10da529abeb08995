// A trial run of the whole engine stores nothing, however it ends, and leaves the database
// to other writers when it is over.
#include "FailAtStatement.h"
#include "RunFixture.h"
#include "VehicleImport.h"

#include <QTest>

using namespace morv;
using namespace morv::test;

namespace {

const QStringList tables{
    "Adress",    "Ansprechpartner",        "AddrFreiFelder", "AddrToComp",     "Banks",
    "Fahrzeuge", "Fahrzeuge_und_Personen", "Kilometerstand", "Fahr_Freifelder"};

// Every row of the nine tables the run writes.
QList<QVariantList> content(const TestDatabase& db)
{
    QList<QVariantList> all;
    for (const QString& table : tables)
        all << QVariantList{table} << db.rows(QStringLiteral("SELECT * FROM %1").arg(table));
    return all;
}

// Two addresses, one deferred and re-keyed, and their vehicles: every pass writes.
void prepare(RunFixture& fx)
{
    fx.addForeignAddress(30);
    AddressFields withSecond{QStringLiteral("10")};
    withSecond.second = QStringLiteral("Frau Muster");
    fx.setAddresses({withSecond.line(), AddressFields{QStringLiteral("30")}.line()});
    fx.setVehicles(
        {VehicleFields{QStringLiteral("10")}.line(),
         VehicleFields{.owner = QStringLiteral("30"), .chassis = QStringLiteral("VF3")}.line(),
         VehicleFields{QStringLiteral("99")}.line()});
    fx.trial = true;
}

} // namespace

class tst_TrialRun : public QObject {
    Q_OBJECT

private slots:
    void storesNothingWhereverItEnds_data();
    void storesNothingWhereverItEnds();
};

void tst_TrialRun::storesNothingWhereverItEnds_data()
{
    // A trial run is one transaction from its start: lost to a deadlock, it cannot be done
    // again and ends.
    addEngineFailureRows();
}

void tst_TrialRun::storesNothingWhereverItEnds()
{
    QFETCH(FailAtStatement::Mode, mode);
    VehicleImport vehicles;
    int total = 0;
    {
        RunFixture fx(&vehicles);
        prepare(fx);
        FailAtStatement counter;
        fx.connection->setObserver(&counter);
        QCOMPARE(fx.run(), RunOutcome::Completed);
        QCOMPARE(fx.host.countA, QStringLiteral("2"));
        QCOMPARE(fx.host.countF, QStringLiteral("2"));
        total = counter.seen();
    }
    QVERIFY(total > 40);
    // One run more than there are statements: the last one fails nowhere and completes.
    for (int n = 1; n <= total + 1; ++n) {
        RunFixture fx(&vehicles);
        prepare(fx);
        fx.gapBetweenBatches = 0;
        const QList<QVariantList> before = content(fx.db);
        FailAtStatement fail(*fx.connection);
        fail.arm(n, mode);
        const RunOutcome outcome = fx.run();
        fx.connection->setObserver(nullptr);
        const QString failed = n <= total ? fail.statements.at(n - 1) : QString();
        const QString where = QStringLiteral("statement %1: %2").arg(n).arg(failed);
        // A set that fails is done again line by line, and the trial run may go on.
        QVERIFY2(outcome == RunOutcome::Failed ? n <= total : outcome == RunOutcome::Completed,
                 qPrintable(where));
        QVERIFY2(fx.host.reports.size() == (outcome == RunOutcome::Failed ? 1 : 0),
                 qPrintable(where));
        QVERIFY2(!fx.connection->inTransaction(), qPrintable(where));
        // A roll back that never reached the database leaves its transaction to the end of
        // the connection, which takes it back.
        if (failed == QLatin1String("ROLLBACK"))
            fx.connection.reset();
        QVERIFY2(content(fx.db) == before, qPrintable(where));
        // No lock is left: another writer gets the database.
        fx.db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        fx.db.exec(QStringLiteral("ROLLBACK"));
    }
}

QTEST_GUILESS_MAIN(tst_TrialRun)
#include "tst_TrialRun.moc"
