// The statements the program sends in the SQL Server dialect, for a small export: recorded as
// the server would receive them and run on the embedded engine, which stands in for the server.
// Their form is what a SQL Server needs: TOP as written, its own transaction and savepoint
// commands, a rollback that cannot fail once the server has rolled back by itself, a low
// deadlock priority, table locks that let readers in, taken in one order, no LIMIT, no RELEASE,
// every text compared with CreateBy as its column's own type, so that the lookup stays a seek,
// no statement beyond the 2,100 parameters and 1,000 rows a server takes, and dates that a
// server whose login speaks German (date format dmy) takes and stores as they were; line by
// line and in sets of lines alike.
#include "DbConnection.h"
#include "RecordedStatement.h"
#include "RunFixture.h"
#include "SqlDialect.h"
#include "Statement.h"
#include "VehicleImport.h"

#include <QRegularExpression>
#include <QTest>

namespace morv::test {

class TestSqlServerStatements : public QObject {
    Q_OBJECT

private slots:
    void statementsHaveTheServersForm_data();
    void statementsHaveTheServersForm();
};

void TestSqlServerStatements::statementsHaveTheServersForm_data()
{
    QTest::addColumn<bool>("inSets");
    // A server from 2016 on reads a set's rows from one JSON document; an older one, or a
    // database kept at an older level, takes them as values.
    QTest::addColumn<bool>("readsJson");
    QTest::newRow("line by line") << false << true;
    QTest::newRow("in sets") << true << false;
    QTest::newRow("in sets, as JSON documents") << true << true;
}

void TestSqlServerStatements::statementsHaveTheServersForm()
{
    QFETCH(bool, inSets);
    QFETCH(bool, readsJson);
    const ConversionRun::Conversion conversion =
        inSets ? ConversionRun::Conversion::InSets : ConversionRun::Conversion::LineByLine;
    VehicleImport vehicles;
    RunFixture fx(&vehicles);
    fx.addForeignAddress(417);
    AddressFields second{QStringLiteral("4711")};
    second.second = QStringLiteral("Frau Meier");
    QList<QByteArray> addresses{second.line(), AddressFields{QStringLiteral("417")}.line()};
    // Enough addresses with two contact persons for an insert of contact persons beyond
    // 2,100 parameters, were a set's rows not split.
    for (int key = 10000; key < 10300 && inSets; ++key) {
        AddressFields more{QString::number(key)};
        more.second = QStringLiteral("Frau Meier");
        addresses.append(more.line());
    }
    fx.setAddresses(addresses);
    const QByteArray vehicle = VehicleFields{QStringLiteral("4711")}.line();
    // Days of 12 or less, which year-day-month would take for the month.
    VehicleFields early{QStringLiteral("417")};
    early.firstRegistration = QStringLiteral("05031998");
    fx.setVehicles({vehicle, early.line()});
    fx.clock.set(QDateTime(QDate(2003, 3, 5), QTime(14, 5)));

    // The fixture's database, reached as a SQL Server connection.
    QStringList sent;
    {
        const auto level = [readsJson](const QString& sql) {
            return sql.startsWith(QLatin1String("SELECT compatibility_level FROM sys.databases"))
                       ? QStringLiteral("SELECT %1").arg(readsJson ? 130 : 120)
                       : sql;
        };
        const std::unique_ptr<DbConnection> connection =
            sqlServerConnection(fx.db.path(), sent, level);
        QVERIFY(connection);
        DbConnection& server = *connection;
        ConversionRun first(server, fx.ids, fx.clock, fx.host, vehicles);
        first.setConversion(conversion);
        QCOMPARE(first.run(), RunOutcome::Completed);
        QCOMPARE(fx.host.countA, QString::number(addresses.size()));
        QCOMPARE(fx.host.countF, QStringLiteral("2"));
        // The server took the set's rows: none of its lines was done again by itself.
        static const QRegularExpression vehicleByItself(
            QStringLiteral(R"(^INSERT INTO \[Fahrzeuge\] \([^)]*\) VALUES \([^)]*\)$)"));
        QVERIFY(!inSets || std::none_of(sent.cbegin(), sent.cend(), [](const QString& sql) {
            return vehicleByItself.match(sql).hasMatch();
        }));
        // First registration, link date and odometer date as the lines and the clock give them.
        const QList<QVariantList> dates = fx.db.rows(QStringLiteral(
            "SELECT v.FahrEZ, p.FaPeVon, k.KmstDatum FROM Fahrzeuge v JOIN "
            "Fahrzeuge_und_Personen p ON p.FaPeFahrzeugID = v.FahrFahrzeugID JOIN Kilometerstand "
            "k ON k.KmstFahrzeugID = v.FahrFahrzeugID ORDER BY v.FahrEZ"));
        QCOMPARE(dates.size(), 2);
        const QDate today(2003, 3, 5);
        for (const auto& [row, registered] :
             {std::pair{0, QDate(1998, 3, 5)}, std::pair{1, QDate(1998, 3, 15)}}) {
            QCOMPARE(dates.at(row).at(0).toDate(), registered);
            QCOMPARE(dates.at(row).at(1).toDate(), today);
            QCOMPARE(dates.at(row).at(2).toDate(), today);
        }

        // Once more, with a vehicle the database refuses by a rule of its own, which its
        // catalogue does not show: converted before, and one line undone to its savepoint.
        fx.db.exec(QStringLiteral("CREATE TRIGGER refuse_colour BEFORE INSERT ON Fahrzeuge WHEN "
                                  "NEW.FahrFarbe = 'abgelehnt' BEGIN SELECT RAISE(ABORT, "
                                  "'Farbe abgelehnt'); END"));
        VehicleFields refused{QStringLiteral("4711"), QStringLiteral("HH-X 1")};
        refused.colour = QStringLiteral("abgelehnt");
        fx.setVehicles({vehicle, refused.line()});
        ConversionRun second(server, fx.ids, fx.clock, fx.host, vehicles);
        second.setConversion(conversion);
        QCOMPARE(second.run(), RunOutcome::Failed);
        QCOMPARE(fx.host.countF, QStringLiteral("0"));

        // A trial run that writes, rolled back at its end.
        fx.setVehicles({VehicleFields{QStringLiteral("4711"), QStringLiteral("HH-X 2")}.line()});
        ConversionRun trial(server, fx.ids, fx.clock, fx.host, vehicles);
        trial.setConversion(conversion);
        trial.setTrialRun(true);
        QCOMPARE(trial.run(), RunOutcome::Completed);
        QCOMPARE(fx.host.countF, QStringLiteral("1"));

        // A colour one character too long for its column as the server's catalogue declares
        // it: found before anything of the line is sent, and set aside.
        VehicleFields tooLong{QStringLiteral("4711"), QStringLiteral("HH-X 3")};
        tooLong.colour = QString(31, u'r');
        fx.setVehicles({tooLong.line()});
        const qsizetype sentBefore = sent.size();
        ConversionRun setAside(server, fx.ids, fx.clock, fx.host, vehicles);
        setAside.setConversion(conversion);
        setAside.setBadLines({.setAside = true});
        QCOMPARE(setAside.run(), RunOutcome::Completed);
        QCOMPARE(fx.host.setAside.size(), 1);
        QCOMPARE(fx.host.setAside.first().first.reason,
                 QStringLiteral("Feld 3 (Farbe, 31 Zeichen) passt nicht in Fahrzeuge.FahrFarbe "
                                "(30 Zeichen)"));
        QVERIFY(std::none_of(sent.cbegin() + sentBefore, sent.cend(), [](const QString& sql) {
            return sql.startsWith(QLatin1String("INSERT INTO [Fahrzeuge]"));
        }));
    }

    const auto any = [&](const QString& pattern) {
        const QRegularExpression re(pattern);
        return std::any_of(sent.cbegin(), sent.cend(),
                           [&](const QString& sql) { return re.match(sql).hasMatch(); });
    };
    if (inSets) {
        // The lookups of a set, and the vehicle line done again by itself after its set failed.
        QVERIFY(any(QStringLiteral(
            R"(^SELECT AdreAddrId, CreateBy FROM Adress WHERE AdreAddrId IN \(\?)")));
        // Which vehicles were imported before, and which lines of a set are the same vehicle,
        // the server's comparison decides. The texts are never grouped by: the server would
        // take two in other case for one and give back only one of them.
        QVERIFY(any(QStringLiteral(
            R"(^SELECT v\.m, t\.FahrFahrzeugID FROM \(VALUES \(CAST\(\? AS varchar\(\d+\)\)\))"
            R"(.* AS v \(m\) JOIN Fahrzeuge t ON t\.CreateBy = v\.m$)")));
        QVERIFY(!any(QStringLiteral(R"(GROUP BY v\.m)")));
        QVERIFY(any(QStringLiteral(R"(^SELECT u\.i, MIN\(u\.i\) OVER \(PARTITION BY u\.m\) FROM )"
                                   R"(\(SELECT CreateBy AS m, -1 AS i FROM Fahrzeuge WHERE 1 = 0 )"
                                   R"(UNION ALL SELECT v\.m, v\.i FROM \(VALUES \(CAST\(\?)")));
        if (readsJson) {
            QVERIFY(any(QStringLiteral(
                R"(^INSERT INTO \[Ansprechpartner\] \(\[[^)]*\]\) SELECT \[.* FROM OPENJSON\()"
                R"(CAST\(\? AS nvarchar\(max\)\)\) WITH \(\[AnspAddrId\] nvarchar\(max\) )"
                R"('\$\.AnspAddrId', .*\)$)")));
            // Only the lines done again by themselves insert values.
            QVERIFY(!any(QStringLiteral(R"(^INSERT .* VALUES \(.*\),\()")));
        } else {
            QVERIFY(any(
                QStringLiteral(R"(^INSERT INTO \[Ansprechpartner\] \(.*\) VALUES \(\?.*\),\()")));
        }
    } else {
        QVERIFY(any(QStringLiteral(R"(^SELECT TOP 1 \* FROM Adress WHERE AdreAddrId=\?$)")));
    }
    QVERIFY(any(QStringLiteral(R"(^SELECT TOP 1 AdreAddrId FROM Adress WHERE CreateBy=)")));
    // The widths from the server's own catalogue, in characters.
    QVERIFY(
        any(QStringLiteral(R"(^SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, )"
                           R"(CHARACTER_MAXIMUM_LENGTH, COLLATION_NAME FROM )"
                           R"(INFORMATION_SCHEMA\.COLUMNS WHERE TABLE_SCHEMA = SCHEMA_NAME\(\))")));
    QVERIFY(any(QStringLiteral(R"(^SAVE TRANSACTION morvline$)")));
    QVERIFY(any(QStringLiteral(R"(^ROLLBACK TRANSACTION morvline$)")));
    QVERIFY(any(QStringLiteral(R"(^COMMIT TRANSACTION$)")));
    QVERIFY(any(QStringLiteral(R"(^IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION$)")));
    // The connection gives way in a deadlock, once, before its first transaction, which begins
    // with a statement of its own.
    const auto firstBegin = sent.indexOf(QStringLiteral("BEGIN TRANSACTION"));
    QVERIFY(firstBegin > 0);
    QCOMPARE(sent.count(QStringLiteral("SET DEADLOCK_PRIORITY LOW")), 1);
    QVERIFY(sent.indexOf(QStringLiteral("SET DEADLOCK_PRIORITY LOW")) < firstBegin);
    QVERIFY(!any(QStringLiteral(R"(^BEGIN (?!TRANSACTION$))")));
    // A batch locks every table its pass writes, in one order, with locks readers share.
    static const QRegularExpression lock(
        QStringLiteral(R"(^SELECT TOP 1 1 FROM \[(\w+)\] WITH \(UPDLOCK, HOLDLOCK, TABLOCK\)$)"));
    QStringList locked;
    for (const QString& sql : std::as_const(sent)) {
        const QRegularExpressionMatch m = lock.match(sql);
        if (m.hasMatch())
            locked << m.captured(1);
        QVERIFY2(!sql.contains(QLatin1String("TABLOCKX")), qPrintable(sql));
    }
    const QString addressOrder =
        QStringLiteral("Adress Ansprechpartner AddrFreiFelder AddrToComp Banks");
    const QString vehicleOrder =
        QStringLiteral("Fahrzeuge Fahrzeuge_und_Personen Kilometerstand Fahr_Freifelder");
    const QString locks = locked.join(u' ');
    const QRegularExpression wholeGroups(
        QStringLiteral("^(?:%1 )+(?:%2(?: |$))+$").arg(addressOrder, vehicleOrder));
    QVERIFY2(wholeGroups.match(locks).hasMatch(), qPrintable(locks));
    for (const QString& sql : std::as_const(sent)) {
        QVERIFY2(sql.count(u'?') <= 2100, qPrintable(sql.left(200)));
        QVERIFY2(!sql.startsWith(QLatin1String("INSERT")) || sql.count(QLatin1String("),(")) < 1000,
                 qPrintable(sql.left(200)));
        QVERIFY2(!sql.contains(QLatin1String("LIMIT"), Qt::CaseInsensitive), qPrintable(sql));
        QVERIFY2(!sql.contains(QLatin1String("RELEASE"), Qt::CaseInsensitive), qPrintable(sql));
        QVERIFY2(!sql.contains(QLatin1String("SAVEPOINT"), Qt::CaseInsensitive), qPrintable(sql));
    }
    // Every marker, the address markers and the vehicle markers alike, is compared as varchar.
    int markerLookups = 0;
    static const QRegularExpression asVarchar(QStringLiteral(R"(CAST\(\? AS varchar\(\d+\)\))"));
    // The key lookup reads the markers of the rows it finds and compares none.
    static const QString keyLookup =
        QStringLiteral("SELECT AdreAddrId, CreateBy FROM Adress WHERE AdreAddrId IN");
    for (const QString& sql : std::as_const(sent)) {
        if (!sql.contains(QLatin1String("CreateBy")) || sql.startsWith(QLatin1String("INSERT")) ||
            sql.startsWith(keyLookup))
            continue;
        ++markerLookups;
        QVERIFY2(sql.count(u'?') == sql.count(asVarchar), qPrintable(sql.left(300)));
    }
    QVERIFY(markerLookups >= 3);
}

} // namespace morv::test

QTEST_GUILESS_MAIN(morv::test::TestSqlServerStatements)
#include "tst_SqlServerStatements.moc"
