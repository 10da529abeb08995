// The check of a database in the SQL Server dialect: every statement it sends, recorded as the
// server would receive it and run on the embedded engine, whose catalogue stands in for the
// server's sys views and functions (SqlServerCatalogue). Each catalogue question has the
// server's form and gets the server's answer, which the report tells as it should: the server
// and its version, JSON documents or value lists by the compatibility level, a trigger that fires
// once per statement, markers compared without regard to case, the rights the login lacks; and
// the write test goes through in the run's own statement forms for a set.
#include "DatabaseCheck.h"

#include "DbConnection.h"
#include "RecordedStatement.h"
#include "RunFixture.h"
#include "SqlServerCatalogue.h"
#include "VehicleImport.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTest>

namespace morv::test {

namespace {

using Group = CheckFinding::Group;
using Grade = CheckFinding::Grade;

bool hasFinding(const CheckReport& report, Group group, Grade grade, const QString& words)
{
    return std::any_of(report.findings().cbegin(), report.findings().cend(),
                       [&](const CheckFinding& f) {
                           return f.group == group && f.grade == grade && f.text.contains(words);
                       });
}

} // namespace

class tst_CheckSqlServerStatements : public QObject {
    Q_OBJECT

private slots:
    void everyQueryHasTheServersForm_data();
    void everyQueryHasTheServersForm();
};

void tst_CheckSqlServerStatements::everyQueryHasTheServersForm_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("SQL Server 2022, level 150") << 150 << false;
    QTest::newRow("a database kept at level 120") << 120 << false;
    QTest::newRow("a login that may only read") << 150 << true;
}

void tst_CheckSqlServerStatements::everyQueryHasTheServersForm()
{
    if (TestDatabase::onServer())
        QSKIP("the embedded engine stands in for SQL Server");
    QFETCH(int, level);
    QFETCH(bool, readOnly);
    // SQL Server's usual collations compare the markers without regard to case. Converted
    // into once: two addresses of company 3, a vehicle of one of them.
    VehicleImport vehicles;
    RunFixture fx(&vehicles, TestDatabase::Markers::CaseInsensitive);
    fx.setAddresses({AddressFields{QStringLiteral("417")}.line(),
                     AddressFields{QStringLiteral("4711")}.line()});
    fx.setVehicles({VehicleFields{QStringLiteral("4711")}.line()});
    QCOMPARE(fx.run(), RunOutcome::Completed);
    fx.connection.reset();
    const TestDatabase& db = fx.db;
    db.exec(QStringLiteral("CREATE TRIGGER adress_protokoll AFTER INSERT ON Adress BEGIN SELECT "
                           "1; END"));
    SqlServerModel model;
    model.compatibilityLevel = level;
    if (readOnly) {
        for (const char* table :
             {"Adress", "Ansprechpartner", "AddrFreiFelder", "AddrToComp", "Banks", "Fahrzeuge",
              "Fahrzeuge_und_Personen", "Kilometerstand", "Fahr_Freifelder"}) {
            model.denied.append({QLatin1String(table), QStringLiteral("INSERT")});
            model.denied.append({QLatin1String(table), QStringLiteral("DELETE")});
        }
        model.mayTakeApplicationLock = false;
    }

    QStringList sent;
    CheckReport report;
    {
        const std::unique_ptr<DbConnection> server = sqlServerConnection(db.path(), sent);
        QVERIFY(server);
        sqlite3* const engine = *static_cast<sqlite3* const*>(
            QSqlDatabase::database(QStringLiteral("as-sql-server")).driver()->handle().constData());
        QString error;
        QVERIFY2(addSqlServerCatalogue(engine, model, &error), qPrintable(error));
        report = checkDatabase(*server, CheckRequest{QString(), 3}, fx.clock);
    }
    const QString shown = report.lines().join(u'\n');

    // Every question was answered: none is said to be beyond telling. Nothing else warns but
    // the trigger and, for a login that may only read, the lock it may not take.
    for (const CheckFinding& finding : report.findings()) {
        QVERIFY2(!finding.text.contains(QLatin1String("nicht zu erfahren")), qPrintable(shown));
        QVERIFY2(finding.grade != Grade::Warning ||
                     finding.text.startsWith(QLatin1String("Trigger adress_protokoll")) ||
                     (readOnly && finding.group == Group::Rights),
                 qPrintable(finding.text));
    }
    QVERIFY2(hasFinding(report, Group::Server, Grade::Ok,
                        QStringLiteral("SQL Server 16.0.4105.2 (Standard Edition (64-bit))")),
             qPrintable(shown));
    QVERIFY2(hasFinding(report, Group::StatementForms, level >= 130 ? Grade::Ok : Grade::Note,
                        level >= 130
                            ? QStringLiteral("ein JSON-Dokument je Tabelle, gelesen mit OPENJSON, "
                                             "da die Datenbank den Kompatibilitätsgrad 150 hat "
                                             "(ab 130)")
                            : QStringLiteral("Wertelisten (INSERT … VALUES), höchstens 2000 "
                                             "Parameter und 1000 Zeilen je Anweisung, da die "
                                             "Datenbank den Kompatibilitätsgrad 120 hat")),
             qPrintable(shown));
    QVERIFY2(hasFinding(report, Group::Comparison, Grade::Note,
                        QStringLiteral("CreateBy in allen 9 Tabellen, die der Lauf schreibt: "
                                       "Latin1_General_CI_AS, ohne Rücksicht auf Groß- und "
                                       "Kleinschreibung")),
             qPrintable(shown));
    QVERIFY2(hasFinding(report, Group::Comparison, Grade::Ok,
                        QStringLiteral("AdreAddrId in Adress: eine Zahl")),
             qPrintable(shown));
    QVERIFY2(hasFinding(report, Group::Tables, Grade::Warning,
                        QStringLiteral("Trigger adress_protokoll auf Adress: feuert einmal je "
                                       "Anweisung")),
             qPrintable(shown));
    QVERIFY2(hasFinding(report, Group::Tables, Grade::Ok, QStringLiteral("Adress: 2 Zeilen;")),
             qPrintable(shown));
    QVERIFY2(hasFinding(report, Group::WriteTest, Grade::Ok, QStringLiteral("Adresse 4712 mit")),
             qPrintable(shown));
    QVERIFY2(hasFinding(report, Group::EarlierImports, Grade::Note,
                        QStringLiteral("Adressen früherer Importe: 2, davon Mandant 3: 2;")),
             qPrintable(shown));
    QVERIFY2(hasFinding(report, Group::EarlierImports, Grade::Note,
                        QStringLiteral("Fahrzeuge früherer Importe: 1, davon Mandant 3: 1;")),
             qPrintable(shown));
    QVERIFY2(
        hasFinding(report, Group::EarlierImports, Grade::Ok,
                   QStringLiteral("Neue Schlüssel AdreAddrId: ab 4712 (der höchste ist 4711)")),
        qPrintable(shown));
    QCOMPARE(report.ready(), !readOnly);
    if (readOnly) {
        QVERIFY2(hasFinding(report, Group::Rights, Grade::Error,
                            QStringLiteral("Adress, Ansprechpartner, AddrFreiFelder, AddrToComp, "
                                           "Banks, Fahrzeuge, Fahrzeuge_und_Personen, "
                                           "Kilometerstand und Fahr_Freifelder: der Anmeldung "
                                           "orb fehlen INSERT; DELETE für die Rücknahme eines "
                                           "Imports. Ein Administrator gibt sie ihr: GRANT "
                                           "INSERT, DELETE ON Adress TO orb")),
                 qPrintable(shown));
        QVERIFY2(hasFinding(report, Group::Rights, Grade::Warning,
                            QStringLiteral("Die Anmeldung orb darf die Sperre des Laufs nicht "
                                           "nehmen")),
                 qPrintable(shown));
    }

    // The catalogue's questions in the server's words, each one sent; a literal after "=" goes
    // as a parameter.
    const auto any = [&](const QString& pattern) {
        const QRegularExpression re(pattern);
        return std::any_of(sent.cbegin(), sent.cend(),
                           [&](const QString& sql) { return re.match(sql).hasMatch(); });
    };
    for (
        const char* question :
        {R"(^SELECT 'SQL Server', CAST\(SERVERPROPERTY\('ProductVersion'\) AS nvarchar\(128\)\))",
         R"(^SELECT compatibility_level FROM sys\.databases WHERE database_id = DB_ID\(\)$)",
         R"(^SELECT v\.t, \(SELECT SUM\(p\.rows\) FROM sys\.partitions p WHERE )",
         R"(CAST\(COLLATIONPROPERTY\(c\.collation_name, 'ComparisonStyle'\) AS int\) & 1 )",
         R"(JOIN sys\.triggers g ON g\.parent_id = OBJECT_ID\(v\.t\))",
         R"(JOIN sys\.check_constraints k ON k\.parent_object_id = OBJECT_ID\(v\.t\))",
         R"(WHERE c\.is_nullable = ?\? AND c\.default_object_id = ?\? AND c\.is_identity = ?\?)",
         R"(^SELECT v\.t, v\.r, HAS_PERMS_BY_NAME\(v\.t, 'OBJECT', v\.r\) FROM \(VALUES )",
         R"(^SELECT HAS_PERMS_BY_NAME\('sys\.sp_getapplock', 'OBJECT', 'EXECUTE'\)$)",
         R"(COLUMNPROPERTY\(OBJECT_ID\(v\.t\), v\.c, 'IsIdentity'\) = ?\?)",
         R"(FROM sys\.foreign_key_columns k)",
         R"(^SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, COLLATION_NAME )"
         R"(FROM INFORMATION_SCHEMA\.COLUMNS WHERE TABLE_SCHEMA = SCHEMA_NAME\(\))",
         R"(^SELECT COUNT\(\*\) FROM Adress WHERE LEFT\(CreateBy, 1\) = ?CAST\(\? AS )"
         R"(varchar\(\d+\)\) AND RIGHT\(CreateBy, 1\) = ?CAST\(\? AS varchar\(\d+\)\)$)",
         R"(^SELECT l\.AdtCCompId, COUNT\(DISTINCT a\.AdreAddrId\) FROM Adress a JOIN AddrToComp l )"
         R"(ON l\.AdtCAdreAddrId = a\.AdreAddrId WHERE LEFT\(a\.CreateBy, 1\) = ?CAST\(\? AS )",
         R"(^SELECT p\.FaPeStaffCompanyId, COUNT\(DISTINCT v\.FahrFahrzeugID\) FROM Fahrzeuge v )"
         R"(JOIN Fahrzeuge_und_Personen p ON p\.FaPeFahrzeugID = v\.FahrFahrzeugID WHERE )"
         R"(LEFT\(v\.CreateBy, 1\) = ?CAST\(\? AS )",
         R"(^SELECT COUNT\(\*\) FROM Fahrzeuge WHERE LEFT\(CreateBy, 1\) = ?CAST\(\? AS )",
         R"(^SELECT MAX\(AdreAddrId\) FROM Adress$)",
         R"(^SELECT MAX\(FahrFahrzeugID\) FROM Fahrzeuge$)",
         R"(^SELECT CompCompId, CompDescription1 FROM Company ORDER BY CompCompId$)",
         R"(^SELECT DISTINCT StafCompId FROM Staff WHERE StafActive<>\?$)",
         R"(^Select StafStaffID from Staff where StafActive<>\? AND StafCompId=\?$)",
         R"(^SELECT MAX\(\[AdreAddrId\]\) FROM \[Adress\]$)",
         R"(^SAVE TRANSACTION morvline$)",
         R"(^IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION$)"})
        QVERIFY2(any(QString::fromUtf8(question)), question);
    QCOMPARE(any(QStringLiteral("OPENJSON")), level >= 130);
    for (const QString& sql : std::as_const(sent)) {
        QVERIFY2(sql.count(u'?') <= 2100, qPrintable(sql.left(200)));
        for (const char* foreign : {"LIMIT", "RELEASE", "SAVEPOINT", "sqlite_", "pragma_", " LIKE ",
                                    "pg_", "current_schema", "COMMIT TRANSACTION"})
            QVERIFY2(!sql.contains(QLatin1String(foreign), Qt::CaseInsensitive), qPrintable(sql));
    }
}

} // namespace morv::test

QTEST_GUILESS_MAIN(morv::test::tst_CheckSqlServerStatements)
#include "tst_CheckSqlServerStatements.moc"
