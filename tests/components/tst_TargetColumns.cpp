// What each database takes in a column, read from its own catalogue and measured as it
// measures a text.
#include "ColumnLimits.h"
#include "DbConnection.h"
#include "PostgresBackend.h"
#include "SqlServerBackend.h"
#include "SqliteBackend.h"
#include "TargetColumns.h"
#include "TestDatabase.h"

#include <QTest>

using namespace morv;
using namespace morv::test;

Q_DECLARE_METATYPE(morv::TextMeasure)

class tst_TargetColumns : public QObject {
    Q_OBJECT

private slots:
    void readFromTheCatalogue_data();
    void readFromTheCatalogue();
    void measuredAsTheDatabaseMeasures_data();
    void measuredAsTheDatabaseMeasures();
    void declaredTypes_data();
    void declaredTypes();
};

void tst_TargetColumns::readFromTheCatalogue_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    // What the column takes, embedded and on the server; "none": no such column.
    QTest::addColumn<QString>("embedded");
    QTest::addColumn<QString>("server");
    QTest::newRow("a text") << ""
                            << "Adress"
                            << "AdreStrasse"
                            << "60 Zeichen"
                            << "60 Zeichen";
    QTest::newRow("named in another case") << ""
                                           << "ansprechpartner"
                                           << "ANSPBRIEFANREDE"
                                           << "80 Zeichen"
                                           << "80 Zeichen";
    QTest::newRow("a derived text's column") << ""
                                             << "Fahrzeuge_und_Personen"
                                             << "FaPeCleanKennz"
                                             << "20 Zeichen"
                                             << "20 Zeichen";
    QTest::newRow("a key") << ""
                           << "Adress"
                           << "AdreAddrId"
                           << ""
                           << "-2147483648 bis 2147483647";
    QTest::newRow("no such column") << ""
                                    << "Adress"
                                    << "AdreGibtEsNicht"
                                    << "none"
                                    << "none";
    // The embedded engine's length() CHECK is what refuses a text there; a server's CHECK is a
    // rule of its own, not the column's width.
    QTest::newRow("a CHECK narrower than the type")
        << "CREATE TABLE Probe (Wert varchar(40) CHECK (length(Wert) <= 30))"
        << "Probe"
        << "Wert"
        << "30 Zeichen"
        << "40 Zeichen";
    // The width the database has now, not the one of the schema it was made from.
    QTest::newRow("a width changed in the database")
        << "ALTER TABLE Adress ALTER COLUMN AdreStrasse TYPE varchar(70)"
        << "Adress"
        << "AdreStrasse"
        << ""
        << "70 Zeichen";
}

void tst_TargetColumns::readFromTheCatalogue()
{
    QFETCH(QString, change);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, embedded);
    QFETCH(QString, server);
    if (change.startsWith(QLatin1String("ALTER")) && !TestDatabase::onServer())
        QSKIP("SQLite changes no column's type");
    TestDatabase db;
    if (!change.isEmpty())
        db.exec(change);
    const std::unique_ptr<DbConnection> connection = db.open();
    const TargetColumns target = TargetColumns::read(*connection);
    const ColumnLimits* limits = target.find(table, column);
    const QString expected = TestDatabase::onServer() ? server : embedded;
    QCOMPARE(limits ? limits->limitText() : QStringLiteral("none"), expected);
}

void tst_TargetColumns::measuredAsTheDatabaseMeasures_data()
{
    QTest::addColumn<TextMeasure>("measure");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    // As the database gives it: "52 Bytes".
    QTest::addColumn<QString>("length");
    const QString umlauts(26, u'ä');
    const QString beyondTheBmp = QString::fromUtf8("\xF0\x9F\x9A\x97").repeated(26);
    const QString nul = QStringLiteral("a") + QChar(0) + QString(25, u'ä');
    QTest::newRow("characters") << TextMeasure::Characters << 26 << umlauts << true << "26 Zeichen";
    QTest::newRow("characters, one too many")
        << TextMeasure::Characters << 25 << umlauts << false << "26 Zeichen";
    QTest::newRow("characters beyond the BMP")
        << TextMeasure::Characters << 26 << beyondTheBmp << true << "26 Zeichen";
    QTest::newRow("nvarchar: UTF-16 units")
        << TextMeasure::Utf16Units << 50 << beyondTheBmp << false << "52 Zeichen";
    QTest::newRow("varchar in a UTF-8 collation")
        << TextMeasure::Utf8Bytes << 50 << umlauts << false << "52 Bytes";
    QTest::newRow("SQLite's length()")
        << TextMeasure::SqliteLength << 26 << umlauts << true << "26 Zeichen";
    // length() stops at a NUL; the schema's CHECK then counts the bytes.
    QTest::newRow("SQLite, a text with a NUL")
        << TextMeasure::SqliteLength << 50 << nul << false << "52 Bytes";
}

void tst_TargetColumns::measuredAsTheDatabaseMeasures()
{
    QFETCH(TextMeasure, measure);
    QFETCH(int, width);
    QFETCH(QString, text);
    QFETCH(bool, fits);
    QFETCH(QString, length);
    const ColumnLimits limits = ColumnLimits::text(QStringLiteral("varchar"), width, measure);
    QCOMPARE(limits.fits(text), fits);
    const MeasuredLength measured = limits.measured(text);
    QCOMPARE(QStringLiteral("%1 %2").arg(measured.length).arg(measured.bytes ? "Bytes" : "Zeichen"),
             length);
}

void tst_TargetColumns::declaredTypes_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("width");
    QTest::addColumn<QString>("collation");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<bool>("refusesNul");
    QTest::addColumn<TextMeasure>("measure");
    const TextMeasure characters = TextMeasure::Characters;
    // As INFORMATION_SCHEMA.COLUMNS gives them.
    QTest::newRow("SQL Server varchar, single bytes")
        << "sqlserver"
        << "varchar" << QVariant(50) << "Latin1_General_CI_AS"
        << "50 Zeichen" << false << characters;
    QTest::newRow("SQL Server varchar, UTF-8")
        << "sqlserver"
        << "varchar" << QVariant(50) << "Latin1_General_100_CI_AS_SC_UTF8"
        << "50 Bytes" << false << TextMeasure::Utf8Bytes;
    QTest::newRow("SQL Server nvarchar") << "sqlserver"
                                         << "nvarchar" << QVariant(50) << "Latin1_General_CI_AS"
                                         << "50 Zeichen" << false << TextMeasure::Utf16Units;
    QTest::newRow("SQL Server varchar(max)") << "sqlserver"
                                             << "varchar" << QVariant(-1) << "Latin1_General_CI_AS"
                                             << "" << false << characters;
    QTest::newRow("SQL Server smallint") << "sqlserver"
                                         << "smallint" << QVariant() << ""
                                         << "-32768 bis 32767" << false << characters;
    QTest::newRow("SQL Server smalldatetime") << "sqlserver"
                                              << "smalldatetime" << QVariant() << ""
                                              << "01.01.1900 bis 06.06.2079" << false << characters;
    QTest::newRow("PostgreSQL varchar") << "postgres"
                                        << "character varying" << QVariant(80) << ""
                                        << "80 Zeichen" << true << characters;
    QTest::newRow("PostgreSQL text") << "postgres"
                                     << "text" << QVariant() << ""
                                     << "" << true << characters;
    QTest::newRow("SQLite varchar") << "sqlite"
                                    << "varchar(60)" << QVariant(60) << ""
                                    << "60 Zeichen" << false << TextMeasure::SqliteLength;
    QTest::newRow("SQLite datetime") << "sqlite"
                                     << "datetime" << QVariant() << ""
                                     << "" << false << TextMeasure::SqliteLength;
}

void tst_TargetColumns::declaredTypes()
{
    QFETCH(QString, database);
    QFETCH(QString, type);
    QFETCH(QVariant, width);
    QFETCH(QString, collation);
    QFETCH(QString, limit);
    QFETCH(bool, refusesNul);
    QFETCH(TextMeasure, measure);
    SqlServerBackend sqlServer;
    PostgresBackend postgres;
    SqliteBackend sqlite;
    const DatabaseBackend* backend = &sqlite;
    if (database == QLatin1String("sqlserver"))
        backend = &sqlServer;
    else if (database == QLatin1String("postgres"))
        backend = &postgres;
    const ColumnLimits limits = backend->columnLimits(type, width, collation);
    QCOMPARE(limits.limitText(), limit);
    QCOMPARE(limits.refusesNul, refusesNul);
    if (limits.kind == ColumnLimits::Kind::Text)
        QCOMPARE(limits.measure, measure);
}

QTEST_GUILESS_MAIN(tst_TargetColumns)
#include "tst_TargetColumns.moc"
