// The messages of Qt's ODBC driver, as the programs keep them: the one for a refused statement,
// which the failure already tells, is dropped; every other driver message reaches the next
// error report, cleaned of the password, and never the terminal; every other message goes
// where it went before. The reason the driver gives for a table whose columns it cannot list
// stands in the report that a database is no Orb database.
#include "DbConnection.h"
#include "DriverWarnings.h"
#include "ErrorReporter.h"
#include "Failure.h"
#include "FixedClock.h"
#include "OrbTables.h"
#include "RecordingInteraction.h"
#include "ReportError.h"
#include "TestDatabase.h"

#include <QSqlDriver>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

using namespace morv;
using namespace morv::test;

namespace {

QtMessageHandler qtTestHandler = nullptr;
// What went on to the handler before: the terminal, in the programs.
QStringList passedOn;

void recordPassedOn(QtMsgType, const QMessageLogContext&, const QString& message)
{
    passedOn.append(message);
}

const QString refusal = QStringLiteral("[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]The "
                                       "server principal \"orb\" is not able to access the "
                                       "database \"Betrieb\" under the current security context.");

// A server's driver that reaches the database but cannot list any table's columns, and says
// why only in a warning, as Qt's ODBC driver does; the connect string's password among it.
class ColumnlessDriver : public QSqlDriver {
public:
    bool hasFeature(DriverFeature) const override { return false; }
    bool open(const QString&, const QString&, const QString&, const QString&, int,
              const QString&) override
    {
        setOpen(true);
        return true;
    }
    void close() override { setOpen(false); }
    QSqlResult* createResult() const override { return nullptr; }
    QSqlRecord record(const QString&) const override
    {
        qWarning().noquote() << "QODBCDriver::record: Unable to execute column list \tError:"
                             << refusal + QStringLiteral(" (PWD=Sommerwiese)");
        return QSqlRecord();
    }
};

} // namespace

class tst_DriverWarnings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void messagesGoWhereTheyBelong_data();
    void messagesGoWhereTheyBelong();
    void reasonForNoOrbDatabaseIsReported();

private:
    QString reported(const Failure& failure);

    QTemporaryDir folder_;
};

void tst_DriverWarnings::initTestCase()
{
    QVERIFY(folder_.isValid());
    qtTestHandler = qInstallMessageHandler(recordPassedOn);
    keepDriverMessages();
}

void tst_DriverWarnings::init()
{
    passedOn.clear();
    takeAllDriverMessages();
}

void tst_DriverWarnings::cleanupTestCase()
{
    qInstallMessageHandler(qtTestHandler);
}

// The report of a failure: the message shown and the error file alike.
QString tst_DriverWarnings::reported(const Failure& failure)
{
    RecordingInteraction interaction;
    FixedClock clock;
    ErrorReporter reporter(interaction, clock);
    const QString file = QDir(folder_.path()).filePath(QStringLiteral("ERRORLOG.txt"));
    QFile::remove(file);
    reporter.setErrorFile(file);
    reporter.setSecrets({QStringLiteral("Sommerwiese")});
    reportError(reporter, failure, QStringLiteral("MorvGlobal"), QStringLiteral("Main"));
    if (interaction.messages.size() != 1)
        return QStringLiteral("<%1 messages>").arg(interaction.messages.size());
    const QString written = QString::fromUtf8(readFile(file));
    if (!written.contains(failure.description().left(20)))
        return QStringLiteral("<not in the error file>");
    return interaction.messages.first().text;
}

void tst_DriverWarnings::messagesGoWhereTheyBelong_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("inReport");
    QTest::addColumn<bool>("onTerminal");
    QTest::newRow("a refused statement")
        << "QODBCResult::exec: Unable to execute statement: \"[FreeTDS][SQL Server]Invalid "
           "object name 'Adress'.\""
        << false << false;
    QTest::newRow("a value not bound")
        << "QODBCResult::exec: unable to bind variable: \"[FreeTDS]Invalid precision value\""
        << false << false;
    QTest::newRow("no scrollable results")
        << "QODBCDriver::checkHasSQLFetchScroll: Warning - Driver doesn't support scrollable "
           "result sets, use forward only mode for queries"
        << false << false;
    QTest::newRow("a statement without a handle")
        << "QODBCResult::exec: No statement handle available" << true << false;
    QTest::newRow("a connection not closed")
        << "QODBCDriver::disconnect: Unable to disconnect datasource \tError: \"[FreeTDS]Server "
           "PWD=Sommerwiese gone\""
        << true << false;
    QTest::newRow("not the driver's") << "QFont: a font message" << false << true;
}

void tst_DriverWarnings::messagesGoWhereTheyBelong()
{
    QFETCH(QString, message);
    QFETCH(bool, inReport);
    QFETCH(bool, onTerminal);
    qWarning().noquote() << message;
    QCOMPARE(passedOn, onTerminal ? QStringList{message} : QStringList());

    const Failure refused(FailureNumber::QueryRejected, QStringLiteral("Abfrage abgelehnt: X"));
    const QString report = reported(refused);
    const QString described = QStringLiteral("Beschreibung: Abfrage abgelehnt: X");
    QVERIFY2(report.contains(inReport ? described + QStringLiteral(" (Treiber: ") +
                                            message.simplified().left(40)
                                      : described + u'\n'),
             qPrintable(report));
    QVERIFY2(!report.contains(QLatin1String("Sommerwiese")), qPrintable(report));
    // Told once: the next report is without it.
    QVERIFY(!reported(refused).contains(QLatin1String("Treiber")));
}

void tst_DriverWarnings::reasonForNoOrbDatabaseIsReported()
{
    const QString name = QStringLiteral("columnless");
    QSqlDatabase db = QSqlDatabase::addDatabase(new ColumnlessDriver, name);
    QVERIFY(db.open());
    db = QSqlDatabase();
    std::optional<Failure> refused;
    {
        DbConnection connection(name, SqlDialect::SqlServer, {QStringLiteral("Sommerwiese")},
                                QStringLiteral("Server werkstatt01, Datenbank Betrieb"));
        try {
            checkOrbTables(connection);
        } catch (const Failure& failure) {
            refused = failure;
        }
    }
    QVERIFY(refused);
    const QString description = refused->description();
    QVERIFY2(description.startsWith(QStringLiteral(
                 "Server werkstatt01, Datenbank Betrieb ist keine Orb-Datenbank: es fehlen die "
                 "Tabellen Company, Staff, Adress")),
             qPrintable(description));
    // Once, though every table gave it.
    QCOMPARE(description.count(refusal), 1);
    QVERIFY2(!description.contains(QLatin1String("Sommerwiese")), qPrintable(description));
    QVERIFY(passedOn.isEmpty());

    const QString report = reported(*refused);
    QVERIFY2(report.contains(refusal), qPrintable(report));
    // Taken up by the failure, not told again after it.
    QCOMPARE(report.count(refusal), 1);
}

QTEST_GUILESS_MAIN(tst_DriverWarnings)
#include "tst_DriverWarnings.moc"
