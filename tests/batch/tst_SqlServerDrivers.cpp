// The ADO connect strings of the workshops on their way to a SQL Server driver, seen where the
// driver manager hands them on: a driver of the tests' own, registered under a SQL Server
// driver's name in a test-local driver list, writes down what it receives. The driver manager
// reads its driver list once per process, so each list is a run of its own
// (MORV_TEST_ODBC_SETUP: driver18, the default, driver17, freetds, none, freetds-real).
#include "BatchFixture.h"
#include "RealWorldAdoStrings.h"

#include "AdoConnectString.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace morv;
using namespace morv::test;

namespace {

QString setup()
{
    const QString value = qEnvironmentVariable("MORV_TEST_ODBC_SETUP");
    return value.isEmpty() ? QStringLiteral("driver18") : value;
}

// FreeTDS's driver where Debian puts it.
QString freeTdsLibrary()
{
    for (const QString& folder : {QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc"),
                                  QStringLiteral("/usr/lib/aarch64-linux-gnu/odbc"),
                                  QStringLiteral("/usr/lib/odbc"), QStringLiteral("/usr/lib64")}) {
        const QString candidate = folder + QStringLiteral("/libtdsodbc.so");
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

void writeText(const QString& path, const QString& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

} // namespace

class tst_SqlServerDrivers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void driverManagerReceivesTheMappedString_data();
    void driverManagerReceivesTheMappedString();
    void showConnectionShowsTheStringUsed();
    void noSqlServerDriverNamesThoseLookedFor();
    void unreachableServerFailsAtTheServer();

private:
    QStringList recorded() const;
    QString expectedFor(const AdoCase& c) const;

    QTemporaryDir config_;
    QString log_;
};

void tst_SqlServerDrivers::initTestCase()
{
    const QString recording = QStringLiteral(MORV_RECORDING_DRIVER);
    if (recording.isEmpty())
        QSKIP("the driver lists are files only with unixODBC");
    QVERIFY(config_.isValid());
    QString drivers;
    if (setup() == QLatin1String("driver18"))
        drivers = QStringLiteral("[ODBC Driver 18 for SQL Server]\nDriver=%1\n").arg(recording);
    else if (setup() == QLatin1String("driver17"))
        drivers = QStringLiteral("[ODBC Driver 17 for SQL Server]\nDriver=%1\n").arg(recording);
    else if (setup() == QLatin1String("freetds"))
        drivers = QStringLiteral("[FreeTDS]\nDriver=%1\n").arg(recording);
    else if (setup() == QLatin1String("none"))
        drivers = QStringLiteral("[Kein SQL Server]\nDriver=%1\n").arg(recording);
    else if (setup() == QLatin1String("freetds-real")) {
        const QString library = freeTdsLibrary();
        if (library.isEmpty())
            QSKIP("FreeTDS's ODBC driver is not installed (package tdsodbc)");
        drivers = QStringLiteral("[FreeTDS]\nDriver=%1\n").arg(library);
    } else
        QFAIL(qPrintable(QStringLiteral("unknown MORV_TEST_ODBC_SETUP ") + setup()));
    writeText(config_.filePath(QStringLiteral("odbcinst.ini")), drivers);
    writeText(config_.filePath(QStringLiteral("odbc.ini")), QString());
    qputenv("ODBCSYSINI", QFile::encodeName(config_.path()));
    qputenv("ODBCINI", QFile::encodeName(config_.filePath(QStringLiteral("odbc.ini"))));
    log_ = config_.filePath(QStringLiteral("received.txt"));
    qputenv("MORV_RECORDING_DRIVER_LOG", QFile::encodeName(log_));
}

void tst_SqlServerDrivers::init()
{
    QFile::remove(log_);
}

QStringList tst_SqlServerDrivers::recorded() const
{
    QFile file(log_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QString tst_SqlServerDrivers::expectedFor(const AdoCase& c) const
{
    if (setup() == QLatin1String("driver17"))
        return c.driver17;
    if (setup() == QLatin1String("freetds"))
        return c.freeTds;
    return c.driver18;
}

void tst_SqlServerDrivers::driverManagerReceivesTheMappedString_data()
{
    QTest::addColumn<QString>("ado");
    QTest::addColumn<QString>("odbc");
    QTest::addColumn<int>("loginTimeout");
    for (const AdoCase& c : realWorldAdoStrings()) {
        // The bridge names its own driver, which no list here holds.
        if (!c.ado.contains(QLatin1String("MSDASQL")))
            QTest::newRow(c.name) << c.ado << expectedFor(c) << c.loginTimeout;
    }
}

// A start-up of the batch converter with the stored ADO string: the driver receives the ODBC
// string, and the start-up fails with the driver's refusal, never with the password.
void tst_SqlServerDrivers::driverManagerReceivesTheMappedString()
{
    if (setup() == QLatin1String("none") || setup() == QLatin1String("freetds-real"))
        QSKIP("needs the recording driver under a SQL Server driver's name");
    QFETCH(QString, ado);
    QFETCH(QString, odbc);
    QFETCH(int, loginTimeout);
    BatchFixture fx;
    fx.settings.setConnectString(ado);

    QCOMPARE(fx.run(), 3);
    QStringList expected;
    if (loginTimeout > 0)
        expected << QStringLiteral("login-timeout: %1").arg(loginTimeout);
    expected << QStringLiteral("connect: ") + odbc;
    QCOMPARE(recorded(), expected);
    const QString err = fx.err->text();
    QVERIFY2(err.contains(QLatin1String("Verbindung vom Testtreiber aufgezeichnet")),
             qPrintable(err));
    QVERIFY2(!err.contains(QLatin1String("Sommer")), qPrintable(err));
}

void tst_SqlServerDrivers::showConnectionShowsTheStringUsed()
{
    if (setup() != QLatin1String("driver18"))
        QSKIP("one driver list is enough");
    BatchFixture fx;
    fx.settings.setConnectString(
        QStringLiteral("Provider=SQLOLEDB.1;Server=WERKSTATT01\\SQLEXPRESS;Database=Orb;"
                       "User ID=sa;Password=Sommerwiese;Persist Security Info=True;"));
    // The string shown is the one the driver receives, and its refusal is said.
    QCOMPARE(fx.run({QStringLiteral("--show-connection")}), 3);
    const QString odbc = QStringLiteral("Driver={ODBC Driver 18 for SQL Server};"
                                        "Server=WERKSTATT01\\SQLEXPRESS;Database=Orb;UID=sa;"
                                        "PWD=Sommerwiese;TrustServerCertificate=yes;");
    QCOMPARE(fx.out->lines(),
             (QStringList{"Verbindung zu Server : WERKSTATT01\\SQLEXPRESS auf Datenbank : Orb",
                          "ODBC: " + QString(odbc).replace(QLatin1String("Sommerwiese"),
                                                           QLatin1String("***"))}));
    QVERIFY(recorded().endsWith(QStringLiteral("connect: ") + odbc));
    const QString err = fx.err->text();
    QVERIFY2(err.contains(QLatin1String("Verbindung vom Testtreiber aufgezeichnet")),
             qPrintable(err));
    QVERIFY2(!err.contains(QLatin1String("Sommer")), qPrintable(err));
}

void tst_SqlServerDrivers::noSqlServerDriverNamesThoseLookedFor()
{
    if (setup() != QLatin1String("none"))
        QSKIP("needs a driver list without a SQL Server driver");
    BatchFixture fx;
    fx.settings.setConnectString(QStringLiteral(
        "Provider=SQLOLEDB;Server=WERKSTATT01;Database=Orb;UID=sa;PWD=Sommerwiese;"));

    QCOMPARE(fx.run(), 3);
    const QString err = fx.err->text();
    QVERIFY2(
        err.contains(QStringLiteral("Fehler beim initialisieren, Konvertierung nicht möglich !")),
        qPrintable(err));
    for (const QString& driver : sqlServerDriversLookedFor())
        QVERIFY2(err.contains(driver), qPrintable(err));
    QVERIFY2(err.contains(sqlServerDriverInstallHint()), qPrintable(err));
    QVERIFY2(!err.contains(QLatin1String("Data source name not found"), Qt::CaseInsensitive),
             qPrintable(err));
    QVERIFY(recorded().isEmpty());
    fx.run({QStringLiteral("--show-connection")});
    QVERIFY2(fx.err->text().contains(sqlServerDriverInstallHint()), qPrintable(fx.err->text()));
}

// With FreeTDS itself registered, a server that does not answer is the failure: the driver
// was found and tried to reach it.
void tst_SqlServerDrivers::unreachableServerFailsAtTheServer()
{
    if (setup() != QLatin1String("freetds-real"))
        QSKIP("needs FreeTDS registered");
    BatchFixture fx;
    // Nothing listens on port 1 of this machine: refused at once.
    fx.settings.setConnectString(
        QStringLiteral("Provider=SQLOLEDB;Server=127.0.0.1,1;Database=Orb;UID=sa;PWD=Sommerwiese;"
                       "Connect Timeout=10;"));

    QCOMPARE(fx.run(), 3);
    const QString err = fx.err->text();
    QVERIFY2(err.contains(QLatin1String("[FreeTDS]")), qPrintable(err));
    QVERIFY2(!err.contains(QLatin1String("Data source name not found"), Qt::CaseInsensitive),
             qPrintable(err));
    QVERIFY2(!err.contains(QLatin1String("Sommerwiese")), qPrintable(err));
}

QTEST_GUILESS_MAIN(tst_SqlServerDrivers)
#include "tst_SqlServerDrivers.moc"
