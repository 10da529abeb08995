// The statements of an undo in the SQL Server dialect: recorded as the server would receive
// them and run on the embedded engine, which stands in for the server, its catalogue asked in
// the server's words (SqlServerCatalogue). Their form is what a SQL Server needs: TOP as written,
// its own savepoint commands, the tables locked before a set decides, the program's name compared
// as its column's type, and no statement beyond the 2,100 parameters a server takes.
#include "RecordedStatement.h"
#include "SqlServerBackend.h"
#include "SqlServerCatalogue.h"
#include "SqliteBackend.h"
#include "Statement.h"
#include "StoredRows.h"
#include "UndoFixture.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTest>

namespace morv::test {

namespace {

// The server's comparison of dates, as the embedded engine makes it.
QString datesOnEmbeddedEngine(QString sql)
{
    return sql.replace(stampsAsWrittenCondition(SqlServerBackend()),
                       stampsAsWrittenCondition(SqliteBackend()));
}

} // namespace

class tst_UndoSqlServerStatements : public QObject {
    Q_OBJECT

private slots:
    void statementsHaveTheServersForm();
};

void tst_UndoSqlServerStatements::statementsHaveTheServersForm()
{
    if (TestDatabase::onServer())
        QSKIP("the embedded engine stands in for SQL Server");
    // More customers than a set takes, one of them with an invoice, one whose vehicle has a
    // workshop order declared by a foreign key.
    UndoFixture fx;
    QList<QByteArray> addresses;
    QList<QByteArray> vehicles;
    for (int key = 1; key <= 1200; ++key) {
        addresses.append(AddressFields{QString::number(key)}.line());
        vehicles.append(
            VehicleFields{QString::number(key), QStringLiteral("HH-%1").arg(key)}.line());
    }
    fx.setAddresses(addresses);
    fx.setVehicles(vehicles);
    QCOMPARE(fx.run(), RunOutcome::Completed);
    fx.db.exec(QStringLiteral("CREATE TABLE Rechnungen (RechNr int, RechAddrId int)"));
    fx.db.exec(QStringLiteral("INSERT INTO Rechnungen VALUES (1, 700)"));
    fx.db.exec(QStringLiteral("CREATE TABLE Auftraege (AuftNr int, AuftWagen int REFERENCES "
                              "Fahrzeuge (FahrFahrzeugID))"));
    fx.db.exec(QStringLiteral("INSERT INTO Auftraege SELECT 1, FaPeFahrzeugID FROM "
                              "Fahrzeuge_und_Personen WHERE FAPEADDRID=900"));

    QStringList sent;
    {
        const std::unique_ptr<DbConnection> server =
            sqlServerConnection(fx.db.path(), sent, datesOnEmbeddedEngine);
        QVERIFY(server);
        sqlite3* const engine = *static_cast<sqlite3* const*>(
            QSqlDatabase::database(QStringLiteral("as-sql-server")).driver()->handle().constData());
        QString error;
        QVERIFY2(addSqlServerCatalogue(engine, SqlServerModel(), &error), qPrintable(error));
        ImportUndo undo(*server, fx.undoHost);
        QCOMPARE(undo.run(3), UndoOutcome::Completed);
        QCOMPARE(undo.statistics().addresses.removed, 1198);
        QCOMPARE(undo.statistics().vehicles.removed, 1199);
    }
    QCOMPARE(fx.undoHost.result(UndoResult::Kind::Address, 700).reason,
             QStringLiteral("Verweis aus Rechnungen.RechAddrId"));
    QCOMPARE(fx.db.count(QStringLiteral("Adress")), 2);

    const auto any = [&](const QString& pattern) {
        const QRegularExpression re(pattern);
        return std::any_of(sent.cbegin(), sent.cend(),
                           [&](const QString& sql) { return re.match(sql).hasMatch(); });
    };
    QVERIFY(any(QStringLiteral(R"(^SELECT TOP 500 .* FROM Adress WHERE RecordID>)")));
    QVERIFY(any(QStringLiteral(R"(^SELECT TOP 500 .* FROM Fahrzeuge WHERE FahrFahrzeugID>)")));
    QVERIFY(any(QStringLiteral(R"(^SAVE TRANSACTION morvline$)")));
    // Names from the catalogue in the server's quotes.
    QVERIFY(any(
        QStringLiteral(R"(^SELECT \[RechAddrId\] FROM \[Rechnungen\] WHERE \[RechAddrId\] IN)")));
    for (const char* table : {"Adress", "Fahrzeuge_und_Personen", "Rechnungen", "Auftraege"}) {
        QVERIFY2(any(QStringLiteral(
                         R"(^SELECT TOP 1 1 FROM \[%1\] WITH \(UPDLOCK, HOLDLOCK, TABLOCK\)$)")
                         .arg(QLatin1String(table))),
                 table);
    }
    QVERIFY(any(QStringLiteral(
        R"(^DELETE FROM Adress WHERE AdreAddrId IN \(\?.*\) AND ChangeBy=CAST\(\? AS varchar\(30\)\) AND ChangeDate BETWEEN DATEADD\(second, -1, CreateDate\) AND DATEADD\(second, 1, CreateDate\)$)")));
    // A lock is taken before the set's first read under it, not after its first delete.
    const qsizetype firstDelete =
        std::find_if(sent.cbegin(), sent.cend(),
                     [](const QString& sql) { return sql.startsWith(QLatin1String("DELETE")); }) -
        sent.cbegin();
    const qsizetype firstLock =
        std::find_if(sent.cbegin(), sent.cend(),
                     [](const QString& sql) { return sql.contains(QLatin1String("TABLOCK)")); }) -
        sent.cbegin();
    QVERIFY(firstLock < firstDelete);
    for (const QString& sql : std::as_const(sent)) {
        QVERIFY2(sql.count(u'?') <= 2100, qPrintable(sql.left(200)));
        QVERIFY2(!sql.contains(QLatin1String("LIMIT"), Qt::CaseInsensitive), qPrintable(sql));
        QVERIFY2(!sql.contains(QLatin1String("RELEASE"), Qt::CaseInsensitive), qPrintable(sql));
        QVERIFY2(!sql.contains(QLatin1String("SAVEPOINT"), Qt::CaseInsensitive), qPrintable(sql));
    }
}

} // namespace morv::test

QTEST_GUILESS_MAIN(morv::test::tst_UndoSqlServerStatements)
#include "tst_UndoSqlServerStatements.moc"
