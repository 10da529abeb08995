/*
 * Runs the database access through Qt's ODBC driver against SQLite, with a private driver manager
 * configuration. initTestCase() finds the SQLite ODBC driver, writes the driver and data source
 * lists to a folder and points unixODBC there through environment variables, which has to happen
 * before the first connection. Where a needed part is not installed, the whole run is skipped. The
 * tests then open connections by driver name or DSN, read and write rows, and compare what the
 * TestDatabase sees. Failed connections must name server and database but never the password.
 */
#include "CatchFailure.h"
#include "ConnectionFactory.h"
#include "DbConnection.h"
#include "DbRecordset.h"
#include "HostPath.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace morv;
using morv::test::failureOf;
using morv::test::hostPath;
using morv::test::TestDatabase;

namespace {

// The data rows further down write "SQLite3 Test" and "OrbTest" out in their connect strings, so a
// change here has to be made there too.
const QString driverName = QStringLiteral("SQLite3 Test");
const QString dsnName = QStringLiteral("OrbTest");

// The SQLite ODBC driver where distributions put it, else where the installed driver list
// says it is.
QString findSqliteOdbcDriver()
{
    const QString file = QStringLiteral("libsqlite3odbc.so");
    QStringList folders;
    for (const QString& root : {QStringLiteral("/usr/lib"), QStringLiteral("/usr/lib64"),
                                QStringLiteral("/usr/local/lib")}) {
        const QDir dir(root);
        // The odbc subfolder goes in before its parent, and the first existing file wins.
        folders << dir.filePath(QStringLiteral("odbc")) << root;
        // Covers multiarch folders such as x86_64-linux-gnu.
        for (const QString& arch : dir.entryList({QStringLiteral("*-linux-*")}, QDir::Dirs))
            folders << dir.filePath(arch + QStringLiteral("/odbc")) << dir.filePath(arch);
    }
    for (const QString& folder : std::as_const(folders)) {
        const QString candidate = QDir(folder).filePath(file);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    // The list may have the driver under either name, so both are asked for in turn.
    for (const QString& name : {QStringLiteral("SQLite3"), QStringLiteral("SQLite")}) {
        QProcess odbcinst;
        odbcinst.start(QStringLiteral("odbcinst"), {"-q", "-d", "-n", name});
        // False when odbcinst is not installed as well as when it takes longer than five seconds.
        // Neither is an error here; the next name is tried.
        if (!odbcinst.waitForFinished(5000))
            continue;
        // With the multiline option ^ and $ match at each line of the output. "Driver =
        // /usr/lib/x.so" yields "/usr/lib/x.so", while a line starting with "Driver64" does not
        // match, because only blanks may stand before the equals sign.
        static const QRegularExpression driverLine(QStringLiteral(R"(^Driver\s*=\s*(\S.*)$)"),
                                                   QRegularExpression::MultilineOption);
        const auto m = driverLine.match(QString::fromLocal8Bit(odbcinst.readAllStandardOutput()));
        if (m.hasMatch() && QFileInfo::exists(m.captured(1).trimmed()))
            return m.captured(1).trimmed();
    }
    // A null string tells initTestCase() to skip the tests.
    return {};
}

// Gives false when the file cannot be opened or written. It is closed on return, before the driver
// manager gets to read it.
bool writeText(const QString& path, const QString& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

// Opens through the factory; a failure fails the test with its description rather than ending
// the whole program.
std::unique_ptr<DbConnection> tryOpen(const QString& connectString)
{
    // Stays null when opening fails.
    std::unique_ptr<DbConnection> connection;
    const auto failure = failureOf(
        [&] { connection = ConnectionFactory().openConnection(connectString, 0, 0, QString()); });
    // qFail() records the failure but does not leave the calling test function. Callers therefore
    // have to check for null and return by themselves.
    if (failure)
        QTest::qFail(qPrintable(failure->description()), __FILE__, __LINE__);
    return connection;
}

QVariant valueOf(DbRecordset& rs, const QString& column)
{
    return rs.fields().item(column).value();
}

} // namespace

class tst_OdbcAccess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void failureNeverShowsThePassword_data();
    void failureNeverShowsThePassword();
    void opensThroughTheDriverAsSqlite_data();
    void opensThroughTheDriverAsSqlite();
    void addNewStoresAndReadsBack();
    void overLongTextIsRefused();

private:
    QString driverConnectString(const TestDatabase& db) const
    {
        // The server entry is there because such connect strings usually carry one; the path
        // decides which SQLite file is opened.
        return QStringLiteral("Driver={%1};Server=(local);Database=%2;")
            .arg(driverName, hostPath(db.path()));
    }
    // Where the driver manager reads its lists of drivers and data sources.
    QString odbcConfigFolder() const
    {
        // Under wine the folder that the manager was told of before wine started.
        const QString given = qEnvironmentVariable("MORV_ODBC_CONFIG");
        return given.isEmpty() ? odbcConfig_.path() : given;
    }

    QTemporaryDir odbcConfig_;
    // Lives as long as the test object, because odbc.ini refers to its file for the whole run.
    std::unique_ptr<TestDatabase> dsnDatabase_;
};

// A QSKIP in here skips all the test functions, so each requirement is checked once instead of in
// every test.
void tst_OdbcAccess::initTestCase()
{
    const QString driver = findSqliteOdbcDriver();
    if (driver.isEmpty())
        QSKIP("The SQLite ODBC driver (libsqlite3odbc.so) is not installed");
#ifdef Q_OS_WIN
    // Windows keeps the lists in the machine's registry; wine's driver manager is unixODBC.
    if (qEnvironmentVariableIsEmpty("MORV_ODBC_CONFIG"))
        QSKIP("The test registers its driver with unixODBC, which a Windows program reaches "
              "only under wine (tools/windows/wine-run.sh)");
#endif
    QVERIFY(odbcConfig_.isValid());
    dsnDatabase_ = std::make_unique<TestDatabase>();
    dsnDatabase_->addCompany(1, QStringLiteral("Nord"));
    dsnDatabase_->addCompany(2, QStringLiteral("Süd"));

    // unixODBC reads its driver and data-source lists from here, not from the machine's.
    const QDir config(odbcConfigFolder());
    const QString odbcIni = config.filePath(QStringLiteral("odbc.ini"));
    // The lookup has two steps: OrbTest in odbc.ini names the driver "SQLite3 Test", and the
    // section of that name in odbcinst.ini gives the library to load. The Driver={...} connect
    // strings use the second step alone.
    QVERIFY(writeText(config.filePath(QStringLiteral("odbcinst.ini")),
                      QStringLiteral("[%1]\nDriver=%2\n").arg(driverName, driver)));
    QVERIFY(writeText(odbcIni, QStringLiteral("[%1]\nDriver=%2\nDatabase=%3\n")
                                   .arg(dsnName, driverName, hostPath(dsnDatabase_->path()))));
    // ODBCSYSINI takes the folder that holds odbcinst.ini, whereas ODBCINI takes the path of the
    // data source file itself.
    qputenv("ODBCSYSINI", QFile::encodeName(hostPath(config.path())));
    qputenv("ODBCINI", QFile::encodeName(hostPath(odbcIni)));

    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
        QSKIP("Qt's ODBC driver (QODBC) is not installed");
}

void tst_OdbcAccess::init()
{
    // The pattern matches any warning that is not empty, so a message Qt prints on its own fails
    // the test as well. The setting holds for a single test function, which is why it is made in
    // init() and not once in initTestCase().
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
}

// The rows differ in how the connection fails and in how the password is written. The database
// column holds the part of the text that must still be readable in the failure.
void tst_OdbcAccess::failureNeverShowsThePassword_data()
{
    QTest::addColumn<QString>("connectString");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");

    QTest::newRow("unknown driver")
        << "Driver={Kein Treiber};Server=Werkstatt01;Database=Betrieb;UID=sa;PWD=Sommerwiese;"
        << "Sommerwiese"
        << "Betrieb";
    QTest::newRow("unknown DSN")
        << "DSN=KeineQuelle;Server=Werkstatt01;Database=Betrieb;UID=sa;PWD=Sommerwiese;"
        << "Sommerwiese"
        << "Betrieb";
    // The braces allow a semicolon inside the value. Cutting the entry at the first semicolon
    // would take "{Sommer" for the password and let the rest through.
    QTest::newRow("braced password")
        << "Driver={Kein Treiber};Server=Werkstatt01;Database=Betrieb;PWD={Sommer;wiese};"
        << "Sommer;wiese"
        << "Betrieb";
    QTest::newRow("ADO style Password")
        << "Provider=SQLOLEDB;Password=Sommerwiese;User ID=sa;Server=Werkstatt01;Database=Betrieb;"
        << "Sommerwiese"
        << "Betrieb";
    // A real driver that fails and reports the path, which here holds the password.
    QTest::newRow("driver that echoes the database")
        << "Driver={SQLite3 Test};Server=Werkstatt01;Database=%1/Sommerwiese/orb.db;"
           "PWD=Sommerwiese;"
        << "Sommerwiese"
        << "orb.db";
}

void tst_OdbcAccess::failureNeverShowsThePassword()
{
    QFETCH(QString, connectString);
    QFETCH(QString, password);
    QFETCH(QString, database);
    QTemporaryDir folder;
    // Has an effect in the last row only; the other connect strings contain no %1.
    connectString.replace(QLatin1String("%1"), folder.path());

    const auto failure =
        failureOf([&] { ConnectionFactory().openConnection(connectString, 0, 0, QString()); });

    QVERIFY(failure);
    QCOMPARE(failure->number(), static_cast<int>(FailureNumber::NoConnection));
    const QString text = failure->description();
    // The failure carries its text in two places, description() and what(). Both are checked, as
    // either may end up in a message or a log.
    QVERIFY2(!text.contains(password) && !QString::fromUtf8(failure->what()).contains(password),
             qPrintable(text));
    // Server and database have to stay, so that masking cannot pass by dropping the details
    // altogether.
    QVERIFY2(text.contains(QLatin1String("Werkstatt01")), qPrintable(text));
    QVERIFY2(text.contains(database), qPrintable(text));
}

void tst_OdbcAccess::opensThroughTheDriverAsSqlite_data()
{
    QTest::addColumn<QString>("connectString"); // %1: a fresh database; none: the DSN's

    QTest::newRow("driver") << "Driver={SQLite3 Test};Server=(local);Database=%1;";
    // Entry names are matched without regard to case, and the closing semicolon may be missing.
    QTest::newRow("names in lower case") << "driver={SQLite3 Test};server=(local);database=%1";
    QTest::newRow("DSN") << "DSN=OrbTest;";
    QTest::newRow("DSN with more entries") << "dsn=OrbTest;Timeout=2000;UID=orb;";
}

void tst_OdbcAccess::opensThroughTheDriverAsSqlite()
{
    QFETCH(QString, connectString);
    // Gets the same two companies as the DSN's database, so one set of checks fits all rows.
    TestDatabase fresh;
    fresh.addCompany(1, QStringLiteral("Nord"));
    fresh.addCompany(2, QStringLiteral("Süd"));

    auto connection = tryOpen(connectString.replace(QLatin1String("%1"), hostPath(fresh.path())));
    // tryOpen() has already recorded the failure.
    if (!connection)
        return;

    QCOMPARE(connection->dialect(), SqlDialect::Sqlite);
    // SQLite does not know TOP, so this passes only if the connection rewrites the statement for
    // the dialect it has detected. Sorted downwards, the one row returned must be company 2.
    auto rs = connection->openRecordset(
        QStringLiteral("SELECT TOP 1 * FROM [Company] ORDER BY [CompCompId] DESC"), 2, 0, 3);
    QVERIFY(!rs->isEof());
    QCOMPARE(valueOf(*rs, QStringLiteral("compcompid")).toInt(), 2);
    QCOMPARE(valueOf(*rs, QStringLiteral("CompDescription1")).toString(), QStringLiteral("Süd"));
    // Two companies are stored, so reaching the end after one step proves that the limit of one
    // row was applied.
    rs->moveNext();
    QVERIFY(rs->isEof());
}

void tst_OdbcAccess::addNewStoresAndReadsBack()
{
    TestDatabase db;
    auto connection = tryOpen(driverConnectString(db));
    if (!connection)
        return;

    auto rs = connection->openRecordset(QStringLiteral("SELECT TOP 1 * FROM Adress"), 2, 0, 3);
    rs->addNew();
    DbFields& fields = rs->fields();
    // The spelling of the column names is varied on purpose throughout: fields are found
    // regardless of case.
    fields.item(QStringLiteral("adreaddrid")).setValue(int32Value(17));
    fields.item(QStringLiteral("ADREPLZ")).setValue(QStringLiteral("23552"));
    fields.item(QStringLiteral("AdreOrt")).setValue(QStringLiteral("Lübeck"));
    fields.item(QStringLiteral("ADREAKTIV")).setValue(int16Value(0));
    fields.item(QStringLiteral("AdreNotiz")).setNull();
    // A null QString is stored as empty text, not as NULL. NULL takes setNull(), as in the line
    // before; the query below tells the two apart.
    fields.item(QStringLiteral("AdreSearchField")).setValue(QString());
    fields.item(QStringLiteral("createdate")).setValue(QDate(2003, 3, 3));
    fields.item(QStringLiteral("CHANGEDATE"))
        .setValue(QDateTime(QDate(2003, 3, 3), QTime(14, 5, 0)));
    fields.item(QStringLiteral("recordid")).setValue(int32Value(5));
    // An unknown column has to raise a failure, and the row begun by addNew() must still be usable
    // for the update() that follows.
    QVERIFY(failureOf([&] { fields.item(QStringLiteral("AdreNichtDa")); }));
    rs->update();

    // After update() the recordset stands on the stored row. Country and warning level were never
    // set above, so their values "D" and 0 must have been read back from the table.
    QCOMPARE(valueOf(*rs, QStringLiteral("ADREORT")).toString(), QStringLiteral("Lübeck"));
    QCOMPARE(valueOf(*rs, QStringLiteral("AdreLand")).toString(), QStringLiteral("D"));
    const QVariant warning = valueOf(*rs, QStringLiteral("adrewarnstufe"));
    QVERIFY(!warning.isNull());
    QCOMPARE(warning.toInt(), 0);

    // Reads through the TestDatabase and not through ODBC, to see what is really in the file. A
    // date is stored as text without a time, a date with time as text with a blank in between.
    QCOMPARE(db.rows(QStringLiteral("SELECT AdreAddrId, AdrePlz, AdreOrt, AdreAktiv, "
                                    "AdreNotiz IS NULL, AdreSearchField, typeof(CreateDate), "
                                    "CreateDate, ChangeDate, RecordID FROM Adress")),
             QList<QVariantList>({{17, "23552", "Lübeck", 0, 1, "", "text", "2003-03-03",
                                   "2003-03-03 14:05:00", 5}}));

    // Passes the umlaut as a bound parameter, so the way from Qt through the driver has to keep it
    // intact in both directions.
    auto lookup = connection->openRecordset(
        QStringLiteral("SELECT * FROM Adress WHERE AdreOrt = ?"), {QStringLiteral("Lübeck")});
    QVERIFY(!lookup->isEof());
    QCOMPARE(valueOf(*lookup, QStringLiteral("AdreAddrId")).toInt(), 17);
}

void tst_OdbcAccess::overLongTextIsRefused()
{
    TestDatabase db;
    auto connection = tryOpen(driverConnectString(db));
    if (!connection)
        return;

    auto rs = connection->openRecordset(QStringLiteral("SELECT TOP 1 * FROM Adress"), 2, 0, 3);
    rs->addNew();
    rs->fields().item(QStringLiteral("AdreAddrId")).setValue(int32Value(5));
    // Eleven characters, which a CHECK constraint of the table refuses. SQLite by itself would not
    // enforce a declared column length.
    rs->fields().item(QStringLiteral("AdrePlz")).setValue(QStringLiteral("12345678901"));
    // Qt's ODBC driver warns of every refused statement itself.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("CHECK constraint failed")));
    const auto failure = failureOf([&] { rs->update(); });

    QVERIFY(failure);
    QCOMPARE(failure->number(), static_cast<int>(FailureNumber::UpdateRefused));
    QVERIFY2(failure->description().contains(QLatin1String("Adress")),
             qPrintable(failure->description()));
    // The refused row must leave nothing behind in the table.
    QCOMPARE(db.count(QStringLiteral("Adress")), 0);
}

QTEST_GUILESS_MAIN(tst_OdbcAccess)
#include "tst_OdbcAccess.moc"
