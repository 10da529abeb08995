// ADO connect strings of the OLE DB providers for SQL Server, turned into ODBC connect strings
// for each kind of SQL Server driver, keyword by keyword; and which driver is chosen.
#include "AdoConnectString.h"
#include "ConnectString.h"
#include "RealWorldAdoStrings.h"

#include <QTest>

using namespace morv;

class tst_AdoConnectString : public QObject {
    Q_OBJECT

private slots:
    void becomesTheDriversString_data();
    void becomesTheDriversString();
    void onlySqlServerProvidersAreTurned_data();
    void onlySqlServerProvidersAreTurned();
    void passwordValuesAreSecrets();
    void passwordReachesTheDriverWhole_data();
    void passwordReachesTheDriverWhole();
    void bestInstalledDriverIsChosen_data();
    void bestInstalledDriverIsChosen();
};

void tst_AdoConnectString::becomesTheDriversString_data()
{
    QTest::addColumn<QString>("ado");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("odbc");
    QTest::addColumn<int>("loginTimeout");
    for (const test::AdoCase& c : test::realWorldAdoStrings()) {
        QTest::addRow("%s, driver 18", c.name)
            << c.ado << "ODBC Driver 18 for SQL Server" << c.driver18 << c.loginTimeout;
        QTest::addRow("%s, driver 17", c.name)
            << c.ado << "ODBC Driver 17 for SQL Server" << c.driver17 << c.loginTimeout;
        QString builtIn = c.driver17;
        builtIn.replace(QLatin1String("ODBC Driver 17 for SQL Server"),
                        QLatin1String("SQL Server"));
        QTest::addRow("%s, built-in driver", c.name)
            << c.ado << "SQL Server" << builtIn << c.loginTimeout;
        QTest::addRow("%s, FreeTDS", c.name) << c.ado << "FreeTDS" << c.freeTds << c.loginTimeout;
    }
}

void tst_AdoConnectString::becomesTheDriversString()
{
    QFETCH(QString, ado);
    QFETCH(QString, driver);
    QFETCH(QString, odbc);
    QFETCH(int, loginTimeout);
    const std::optional<AdoConnectString> parsed = AdoConnectString::parse(ado);
    QVERIFY(parsed);
    QCOMPARE(parsed->toOdbc(driver), odbc);
    QCOMPARE(parsed->loginTimeoutSeconds(), loginTimeout);
}

void tst_AdoConnectString::onlySqlServerProvidersAreTurned_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("turned");
    for (const char* provider : {"SQLOLEDB", "SQLOLEDB.1", "SQLNCLI", "SQLNCLI10", "SQLNCLI11",
                                 "MSOLEDBSQL", "MSOLEDBSQL19", "msoledbsql.1", " SQLNCLI11 "})
        QTest::addRow("%s", provider)
            << QStringLiteral("Provider=%1;Server=s;Database=d;").arg(QLatin1String(provider))
            << true;
    QTest::newRow("embedded") << "Provider=SQLite;Server=(local);Database=orb.db;" << false;
    QTest::newRow("ODBC string") << "Driver={FreeTDS};Server=s;Database=d;" << false;
    QTest::newRow("another provider")
        << "Provider=Microsoft.Jet.OLEDB.4.0;Server=s;Database=d;" << false;
    QTest::newRow("provider as a value only") << "Server=SQLOLEDB;Database=d;" << false;
}

void tst_AdoConnectString::onlySqlServerProvidersAreTurned()
{
    QFETCH(QString, text);
    QFETCH(bool, turned);
    QCOMPARE(AdoConnectString::parse(text).has_value(), turned);
}

void tst_AdoConnectString::passwordValuesAreSecrets()
{
    const auto ado = AdoConnectString::parse(QStringLiteral(
        "Provider=SQLOLEDB;Server=s;Database=d;Password='Sommer;wie''se';PWD=zweites;"));
    QVERIFY(ado);
    QCOMPARE(ado->secrets(), (QStringList{"Sommer;wie'se", "zweites"}));
}

// Braces quote nothing in an OLE DB string: the driver receives every character of the value,
// braces included. Only the bridge's ODBC string quotes with them.
void tst_AdoConnectString::passwordReachesTheDriverWhole_data()
{
    QTest::addColumn<QString>("ado");
    QTest::addColumn<QString>("password");
    const QString sqlOleDb = QStringLiteral("Provider=SQLOLEDB;Server=s;Database=d;UID=sa;");
    QTest::newRow("braces, then more") << sqlOleDb + "Password={Sommer}2024;"
                                       << "{Sommer}2024";
    QTest::newRow("in braces whole") << sqlOleDb + "PWD={Sommer};"
                                     << "{Sommer}";
    QTest::newRow("a closing brace") << sqlOleDb + "PWD=Som}mer;"
                                     << "Som}mer";
    QTest::newRow("in double quotes") << sqlOleDb + "PWD=\"{a;b}\";"
                                      << "{a;b}";
    QTest::newRow("the bridge's ODBC braces")
        << "Provider=MSDASQL;Driver={FreeTDS};Server=s;UID=sa;PWD={Som;mer};"
        << "Som;mer";
}

void tst_AdoConnectString::passwordReachesTheDriverWhole()
{
    QFETCH(QString, ado);
    QFETCH(QString, password);
    const auto parsed = AdoConnectString::parse(ado);
    QVERIFY(parsed);
    for (const char* driver : {"ODBC Driver 18 for SQL Server", "FreeTDS"}) {
        const QString odbc = parsed->toOdbc(QString::fromLatin1(driver));
        QCOMPARE(ConnectString(odbc).entry(QStringLiteral("PWD")), password);
    }
    QVERIFY(parsed->secrets().contains(password));
}

void tst_AdoConnectString::bestInstalledDriverIsChosen_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("chosen");
    const QStringList lookedFor = sqlServerDriversLookedFor();
    QTest::newRow("the newest of all")
        << QStringList{lookedFor.last(), "ODBC Driver 17 for SQL Server",
                       "ODBC Driver 18 for SQL Server", "PostgreSQL Unicode"}
        << "ODBC Driver 18 for SQL Server";
    QTest::newRow("17 before the last resort")
        << QStringList{lookedFor.last(), "ODBC Driver 17 for SQL Server"}
        << "ODBC Driver 17 for SQL Server";
    QTest::newRow("last resort, in another case")
        << QStringList{lookedFor.last().toLower()} << lookedFor.last().toLower();
    QTest::newRow("none") << QStringList{"PostgreSQL Unicode", "SQLite3"} << QString();
    QTest::newRow("a newer one not looked for")
        << QStringList{"ODBC Driver 19 for SQL Server"} << QString();
}

void tst_AdoConnectString::bestInstalledDriverIsChosen()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, chosen);
    QCOMPARE(chooseSqlServerDriver(installed), chosen);
}

QTEST_GUILESS_MAIN(tst_AdoConnectString)
#include "tst_AdoConnectString.moc"
