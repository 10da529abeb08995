#include "CatchFailure.h"
#include "CompanyRows.h"
#include "ConnectionFactory.h"
#include "DbConnection.h"
#include "DbRecordset.h"
#include "FailAtStatement.h"
#include "TestDatabase.h"

#include "Statement.h"
#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <chrono>
#include <future>
#include <thread>

using namespace morv;
using morv::test::addCompany;
using morv::test::companyIds;
using morv::test::failureOf;
using morv::test::TestDatabase;

namespace {

constexpr int number(FailureNumber n)
{
    return static_cast<int>(n);
}

QVariant valueOf(DbRecordset& rs, const QString& column)
{
    return rs.fields().item(column).value();
}

// No value: NULL, or a date that is none.
bool isNullValue(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDate)
        return !v.toDate().isValid();
    if (v.typeId() == QMetaType::QDateTime)
        return !v.toDateTime().isValid();
    return v.isNull();
}

// Equal as the program reads it: either side converted to the kind of the other, so a date
// given as QDate matches the text SQLite holds for it.
bool sameValue(const QVariant& actual, const QVariant& expected)
{
    if (isNullValue(expected) || isNullValue(actual))
        return isNullValue(expected) == isNullValue(actual);
    QVariant a = actual;
    if (a.convert(expected.metaType()) && a == expected)
        return true;
    QVariant e = expected;
    return e.convert(actual.metaType()) && e == actual;
}

} // namespace

class tst_DataAccess : public QObject {
    Q_OBJECT

private slots:
    void init();

    void opensTheEmbeddedFile_data();
    void opensTheEmbeddedFile();
    void missingFileIsAFailure_data();
    void missingFileIsAFailure();
    void fileThatIsNoDatabase_data();
    void fileThatIsNoDatabase();
    void embeddedUsesWalAndWaitsForABusyWriter();

    void lookupReadsTheFirstRow_data();
    void lookupReadsTheFirstRow();
    void listWalksCompanyToTheEnd();
    void recordsetReleasedWithoutCloseFreesItsStatement();

    void addNewInsertsOnlyTheSetColumns_data();
    void addNewInsertsOnlyTheSetColumns();
    void valueSetTakes_data();
    void valueSetTakes();
    void valueSetTakesAnotherField();
    void textsOfOneStatementAreStoredAsGiven_data();
    void textsOfOneStatementAreStoredAsGiven();
    void itemMatchesNamesInAnyCase_data();
    void itemMatchesNamesInAnyCase();
    void unknownColumnIsAFailure_data();
    void unknownColumnIsAFailure();
    void overLongTextIsRefused_data();
    void overLongTextIsRefused();
    void rejectedSourceIsAFailure_data();
    void rejectedSourceIsAFailure();

    void transactionsKeepOnlyWhatWasCommitted();
    void savepointsUndoPartOfATransaction();

    void strictModeRefusesAStatementWhileAResultIsUnfinished_data();
    void strictModeRefusesAStatementWhileAResultIsUnfinished();
    void recordsetsLeaveNoResultPending_data();
    void recordsetsLeaveNoResultPending();

    void catalogueNamesAreQuotedWhole_data();
    void catalogueNamesAreQuotedWhole();
};

void tst_DataAccess::init()
{
    // Qt warns of leaked statements ("connection still in use") and of reads the layer
    // should have refused ("Not a field"); none may occur.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
}

void tst_DataAccess::opensTheEmbeddedFile_data()
{
    QTest::addColumn<QString>("connectString");

    QTest::newRow("as documented, relative to the working folder")
        << "Provider=SQLite;Server=(local);Database=orb.db;";
    QTest::newRow("full path") << "Provider=SQLite;Server=(local);Database=%1;";
    QTest::newRow("names in lower case") << "provider=sqlite;server=(local);database=%1";
    QTest::newRow("other order, blanks, password")
        << "Database= %1 ;Password=geheim;PROVIDER=SQLite;SERVER=Werkstatt01;";
}

void tst_DataAccess::opensTheEmbeddedFile()
{
    QFETCH(QString, connectString);
    TestDatabase db;
    db.addCompany(3, QStringLiteral("Werkstatt Nord"));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(db.folder()));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });

    auto connection = ConnectionFactory().openConnection(
        connectString.replace(QLatin1String("%1"), db.path()), 0, 0, QString());

    QCOMPARE(connection->dialect(), SqlDialect::Sqlite);
    auto rs = connection->openRecordset(QStringLiteral("Company"), 2, 0, 3);
    QVERIFY(!rs->isEof());
    QCOMPARE(valueOf(*rs, QStringLiteral("CompDescription1")).toString(),
             QStringLiteral("Werkstatt Nord"));
}

void tst_DataAccess::missingFileIsAFailure_data()
{
    QTest::addColumn<QString>("connectString");
    QTest::addColumn<QString>("server");

    QTest::newRow("file not there") << "Provider=SQLite;Server=(local);Database=%1/fehlt.db;"
                                    << "(local)";
    QTest::newRow("with a password")
        << "Provider=SQLite;Server=Werkstatt01;Database=%1/fehlt.db;Password=Sommerwiese;"
        << "Werkstatt01";
    QTest::newRow("a folder, not a file") << "Provider=SQLite;Server=(local);Database=%1;"
                                          << "(local)";
    QTest::newRow("empty Database") << "Provider=SQLite;Server=Werkstatt01;Database=;"
                                    << "Werkstatt01";
    QTest::newRow("no Database") << "Provider=SQLite;Server=Werkstatt01;"
                                 << "Werkstatt01";
}

void tst_DataAccess::missingFileIsAFailure()
{
    QFETCH(QString, connectString);
    QFETCH(QString, server);
    QTemporaryDir folder;
    connectString.replace(QLatin1String("%1"), folder.path());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });

    const auto failure =
        failureOf([&] { ConnectionFactory().openConnection(connectString, 0, 0, QString()); });

    QVERIFY(failure);
    QCOMPARE(failure->number(), number(FailureNumber::NoConnection));
    QVERIFY2(failure->description().contains(server), qPrintable(failure->description()));
    QVERIFY2(!failure->description().contains(QLatin1String("Sommerwiese")),
             qPrintable(failure->description()));
    // Never an empty database where the user named a file that is not there.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void tst_DataAccess::fileThatIsNoDatabase_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("opens");

    QByteArray junk(4096, '\0');
    for (qsizetype i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 131 + 7) % 251);
    QTest::newRow("4 KB of junk") << junk << false;
    QTest::newRow("an export file") << QByteArray("\"4711\",\"\",\"\",\"MUELLER\"\r\n") << false;
    // An empty file is an empty database, as SQLite has it: the connection opens, and what
    // the tables lack is found when they are read.
    QTest::newRow("empty file") << QByteArray() << true;
}

void tst_DataAccess::fileThatIsNoDatabase()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, opens);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("orb.db"));
    test::writeFile(file, bytes);
    const QString connectString =
        QStringLiteral("Provider=SQLite;Server=(local);Database=%1;PWD=0;").arg(file);

    std::unique_ptr<DbConnection> connection;
    const auto failure = failureOf(
        [&] { connection = ConnectionFactory().openConnection(connectString, 0, 0, QString()); });

    QCOMPARE(bool(connection), opens);
    if (opens)
        return;
    QVERIFY(failure);
    QCOMPARE(failure->number(), number(FailureNumber::NoConnection));
    QVERIFY2(failure->description().endsWith(QLatin1String(": file is not a database")),
             qPrintable(failure->description()));
    QVERIFY2(failure->description().contains(file), qPrintable(failure->description()));
    // Found by reading alone: the file is left as it was, with no journal beside it.
    QCOMPARE(test::readFile(file), bytes);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("orb.db")});
}

void tst_DataAccess::embeddedUsesWalAndWaitsForABusyWriter()
{
    TestDatabase db;
    // The file starts in the rollback journal, so WAL can only come from the connection.
    db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    QCOMPARE(db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
    auto connection = db.open();
    const auto journal = connection->select(QStringLiteral("PRAGMA journal_mode"), {});
    Statement& mode = *journal->statement;
    QVERIFY(mode.next());
    QCOMPARE(mode.value(0).toString(), QStringLiteral("wal"));
    mode.finish();

    // Another writer holds the write lock for a moment; the insert waits for it instead of
    // failing with "database is locked".
    std::promise<void> locked;
    std::jthread writer([&] {
        const QString name = QStringLiteral("other-writer");
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            other.setDatabaseName(db.path());
            other.open();
            QSqlQuery q(other);
            q.exec(QStringLiteral("BEGIN IMMEDIATE"));
            q.exec(QStringLiteral("INSERT INTO Company (CompCompId) VALUES (1)"));
            locked.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            q.exec(QStringLiteral("COMMIT"));
        }
        QSqlDatabase::removeDatabase(name);
    });
    locked.get_future().wait();

    const auto failure = failureOf([&] { addCompany(*connection, 2); });
    writer.join();
    QVERIFY2(!failure, failure ? qPrintable(failure->description()) : "");
    QCOMPARE(companyIds(db), QList<int>({1, 2}));
}

void tst_DataAccess::lookupReadsTheFirstRow_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QVariantList>("parameters");
    QTest::addColumn<int>("expectedId"); // 0: nothing found

    QTest::newRow("by key") << "SELECT * FROM Adress WHERE AdreAddrId = 18" << QVariantList() << 18;
    QTest::newRow("nothing found")
        << "SELECT * FROM Adress WHERE AdreAddrId = 99" << QVariantList() << 0;
    QTest::newRow("TOP 1 with ORDER BY")
        << "SELECT TOP 1 * FROM [Adress] ORDER BY [AdreAddrId] DESC" << QVariantList() << 19;
    QTest::newRow("by parameter") << "SELECT * FROM Adress WHERE AdreOrt = ?"
                                  << QVariantList{QStringLiteral("Kiel")} << 18;
    QTest::newRow("bare table name") << "Adress" << QVariantList() << 17;
}

void tst_DataAccess::lookupReadsTheFirstRow()
{
    QFETCH(QString, source);
    QFETCH(QVariantList, parameters);
    QFETCH(int, expectedId);
    TestDatabase db;
    const QList<std::pair<int, QString>> addresses{{17, "Hamburg"}, {18, "Kiel"}, {19, "Lübeck"}};
    for (const auto& [id, place] : addresses)
        db.exec(QStringLiteral("INSERT INTO Adress (AdreAddrId, AdreOrt) VALUES (?, ?)"),
                {id, place});
    auto connection = db.open();

    auto rs = parameters.isEmpty() ? connection->openRecordset(source, 2, 0, 3)
                                   : connection->openRecordset(source, parameters);

    QCOMPARE(rs->isEof(), expectedId == 0);
    if (expectedId == 0) {
        const auto failure = failureOf([&] { valueOf(*rs, QStringLiteral("AdreOrt")); });
        QVERIFY(failure);
        QVERIFY2(failure->description().contains(QLatin1String("AdreOrt")),
                 qPrintable(failure->description()));
        return;
    }
    bool isNumber = false;
    QCOMPARE(valueOf(*rs, QStringLiteral("AdreAddrId")).toInt(&isNumber), expectedId);
    QVERIFY(isNumber);
    QCOMPARE(valueOf(*rs, QStringLiteral("AdreAddrId")).toString(), QString::number(expectedId));
    // A column the row got from its default reads like any other.
    QCOMPARE(valueOf(*rs, QStringLiteral("AdreLand")).toString(), QStringLiteral("D"));
}

void tst_DataAccess::listWalksCompanyToTheEnd()
{
    TestDatabase db;
    db.addCompany(1, QStringLiteral("Nord"));
    db.addCompany(2, QStringLiteral("Süd"));
    db.addCompany(3, QStringLiteral("Zentrale"));
    auto connection = db.open();

    auto rs = connection->openRecordset(QStringLiteral("Company"), 2, 0, 3);
    QStringList seen;
    while (!rs->isEof()) {
        seen.append(valueOf(*rs, QStringLiteral("CompCompId")).toString() + u'|' +
                    valueOf(*rs, QStringLiteral("CompDescription1")).toString());
        rs->moveNext();
    }

    QCOMPARE(seen, QStringList({"1|Nord", "2|Süd", "3|Zentrale"}));
    QVERIFY(failureOf([&] { rs->moveNext(); }));
    rs->close();
    QVERIFY(failureOf([&] { rs->isEof(); }));

    db.exec(QStringLiteral("DELETE FROM Company"));
    QVERIFY(connection->openRecordset(QStringLiteral("Company"), 2, 0, 3)->isEof());
}

void tst_DataAccess::recordsetReleasedWithoutCloseFreesItsStatement()
{
    TestDatabase db;
    for (int id = 1; id <= 3; ++id)
        db.addCompany(id, QStringLiteral("Betrieb %1").arg(id));
    auto connection = db.open();

    auto rs = connection->openRecordset(QStringLiteral("Company"), 2, 0, 3);
    QVERIFY(!rs->isEof());
    rs->moveNext();
    rs.reset();

    // SQLite refuses to drop a table while a statement of the same connection still reads it.
    const auto failure =
        failureOf([&] { connection->execute(QStringLiteral("DROP TABLE Company"), {}); });
    QVERIFY2(!failure, failure ? qPrintable(failure->description()) : "");
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'Company'"))
                 .toInt(),
             0);
    connection.reset(); // no "connection still in use"
}

void tst_DataAccess::addNewInsertsOnlyTheSetColumns_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("readFirst");

    QTest::newRow("TOP 1 opened only to add") << "SELECT TOP 1 * FROM Ansprechpartner" << false;
    QTest::newRow("bare table name") << "Ansprechpartner" << false;
    QTest::newRow("lookup that found a row")
        << "SELECT * FROM Ansprechpartner WHERE AnspAddrId = 1" << true;
    QTest::newRow("lookup that found nothing")
        << "SELECT * FROM Ansprechpartner WHERE AnspAddrId = 2" << true;
}

void tst_DataAccess::addNewInsertsOnlyTheSetColumns()
{
    QFETCH(QString, source);
    QFETCH(bool, readFirst);
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO Ansprechpartner (AnspAddrId, AnspContactID, AnspName) "
                           "VALUES (1, 1, 'Alt')"));
    auto connection = db.open();
    test::FailAtStatement seen;
    connection->setObserver(&seen);

    auto rs = connection->openRecordset(source, 2, 0, 3);
    if (readFirst)
        rs->isEof();
    seen.statements.clear();
    rs->addNew();
    rs->fields().item(QStringLiteral("AnspAddrId")).setValue(int32Value(2));
    rs->fields().item(QStringLiteral("AnspContactID")).setValue(int16Value(1));
    rs->fields().item(QStringLiteral("AnspName")).setValue(QStringLiteral("Neu"));
    rs->update();

    // Just the insert: a recordset opened to add a row never reads the table first.
    QCOMPARE(seen.statements.size(), 1);
    const QString insert = seen.statements.first();
    QVERIFY2(insert.startsWith(QLatin1String("INSERT INTO [Ansprechpartner]")), qPrintable(insert));
    QCOMPARE(insert.count(u'?'), 3);
    QVERIFY2(!insert.contains(QLatin1String("Neu")), qPrintable(insert));

    QVERIFY(!rs->isEof());
    QCOMPARE(valueOf(*rs, QStringLiteral("AnspName")).toString(), QStringLiteral("Neu"));
    const QVariant vip = valueOf(*rs, QStringLiteral("AnspVIP"));
    QVERIFY(!vip.isNull());
    QCOMPARE(vip.toInt(), 0);
    QVERIFY(valueOf(*rs, QStringLiteral("AnspVorname")).isNull());

    const QList<QVariantList> rows =
        db.rows(QStringLiteral("SELECT AnspAddrId, AnspName, AnspVorname IS NULL, AnspVIP FROM "
                               "Ansprechpartner ORDER BY 1"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0), QVariantList({1, "Alt", 1, 0}));
    QCOMPARE(rows.at(1), QVariantList({2, "Neu", 1, 0}));
}

void tst_DataAccess::valueSetTakes_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("storedType");
    QTest::addColumn<QVariant>("stored");

    const QString name = QStringLiteral("AnspName");
    QTest::newRow("text") << name << QVariant(QStringLiteral("Jürgen Müßig")) << "text"
                          << QVariant(QStringLiteral("Jürgen Müßig"));
    QTest::newRow("empty text") << name << QVariant(QStringLiteral("")) << "text"
                                << QVariant(QStringLiteral(""));
    QTest::newRow("empty text held as a null QString")
        << name << QVariant(QString()) << "text" << QVariant(QStringLiteral(""));
    QTest::newRow("NULL") << name << QVariant() << "null" << QVariant();
    QTest::newRow("16-bit") << "AnspContactID" << int16Value(-32768) << "integer"
                            << QVariant(-32768);
    QTest::newRow("32-bit") << "RecordID" << int32Value(2147483647) << "integer"
                            << QVariant(2147483647);
    QTest::newRow("64-bit") << "RecordID" << QVariant(qlonglong(2147483647)) << "integer"
                            << QVariant(2147483647);
    QTest::newRow("date") << "CreateDate" << QVariant(QDate(2003, 3, 3)) << "text"
                          << QVariant(QStringLiteral("2003-03-03"));
    QTest::newRow("date and time")
        << "ChangeDate" << QVariant(QDateTime(QDate(2003, 3, 3), QTime(14, 5, 0))) << "text"
        << QVariant(QStringLiteral("2003-03-03 14:05:00"));
    QTest::newRow("invalid date is NULL")
        << "CreateDate" << QVariant(QDate()) << "null" << QVariant();
    QTest::newRow("invalid date and time is NULL")
        << "ChangeDate" << QVariant(QDateTime()) << "null" << QVariant();
    QTest::newRow("true") << "AnspVIP" << QVariant(true) << "integer" << QVariant(1);
    QTest::newRow("false") << "AnspDied" << QVariant(false) << "integer" << QVariant(0);
    QTest::newRow("quote and comment")
        << name << QVariant(QStringLiteral("O'Neil';-- DROP TABLE Adress")) << "text"
        << QVariant(QStringLiteral("O'Neil';-- DROP TABLE Adress"));
    QTest::newRow("brackets and placeholder")
        << "AnspZusatztext" << QVariant(QStringLiteral("[AnspName]) VALUES (?);--")) << "text"
        << QVariant(QStringLiteral("[AnspName]) VALUES (?);--"));
}

void tst_DataAccess::valueSetTakes()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QString, storedType);
    QFETCH(QVariant, stored);
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO Adress (AdreAddrId) VALUES (1)"));
    auto connection = db.open();

    auto rs =
        connection->openRecordset(QStringLiteral("SELECT TOP 1 * FROM Ansprechpartner"), 2, 0, 3);
    rs->addNew();
    rs->fields().item(QStringLiteral("AnspAddrId")).setValue(int32Value(1));
    rs->fields().item(QStringLiteral("AnspContactID")).setValue(int16Value(1));
    rs->fields().item(column).setValue(value);
    rs->update();

    const QList<QVariantList> rows =
        db.rows(QStringLiteral("SELECT typeof(%1), %1 FROM Ansprechpartner").arg(column));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().at(0).toString(), storedType);
    QVERIFY2(sameValue(rows.first().at(1), stored), qPrintable(rows.first().at(1).toString()));
    const QVariant readBack = valueOf(*rs, column);
    QVERIFY2(sameValue(readBack, stored), qPrintable(readBack.toString()));
    QCOMPARE(db.count(QStringLiteral("Adress")), 1);
}

void tst_DataAccess::valueSetTakesAnotherField()
{
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO Adress (AdreAddrId, AdreOrt) VALUES (5, 'Kiel')"));
    auto connection = db.open();

    auto lookup = connection->openRecordset(
        QStringLiteral("SELECT * FROM Adress WHERE AdreAddrId = 5"), 2, 0, 3);
    QVERIFY(!lookup->isEof());
    auto address = connection->openRecordset(QStringLiteral("SELECT TOP 1 * FROM Adress"), 2, 0, 3);
    address->addNew();
    address->fields().item(QStringLiteral("AdreAddrId")).setValue(int32Value(17));
    address->fields().item(QStringLiteral("AdreOrt")).setValue(QStringLiteral("Hamburg"));
    address->update();

    auto contact =
        connection->openRecordset(QStringLiteral("SELECT TOP 1 * FROM Ansprechpartner"), 2, 0, 3);
    contact->addNew();
    DbFields& fields = contact->fields();
    // From a set column of the added row, a default of the added row, and a found row.
    fields.item(QStringLiteral("AnspAddrId"))
        .setValue(address->fields().item(QStringLiteral("AdreAddrId")));
    fields.item(QStringLiteral("AnspName"))
        .setValue(address->fields().item(QStringLiteral("AdreLand")));
    fields.item(QStringLiteral("AnspZusatztext"))
        .setValue(lookup->fields().item(QStringLiteral("AdreOrt")));
    fields.item(QStringLiteral("AnspContactID")).setValue(int16Value(1));
    contact->update();

    QCOMPARE(
        db.rows(QStringLiteral("SELECT AnspAddrId, AnspName, AnspZusatztext FROM Ansprechpartner")),
        QList<QVariantList>({{17, "D", "Kiel"}}));
}

void tst_DataAccess::textsOfOneStatementAreStoredAsGiven_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("stored");

    QTest::newRow("umlauts") << QVariant(QStringLiteral("Jürgen Müßig"))
                             << QByteArray("J\xc3\xbcrgen M\xc3\xbc\xc3\x9fig");
    QTest::newRow("empty text") << QVariant(QStringLiteral("")) << QByteArray("");
    QTest::newRow("null QString") << QVariant(QString()) << QByteArray("");
    QTest::newRow("NUL inside") << QVariant(QStringLiteral("/1/A") + QChar(0) +
                                            QStringLiteral("B/"))
                                << QByteArray("/1/A\0B/", 7);
    QTest::newRow("lone surrogate")
        << QVariant(QString(QChar(0xd800)) + QStringLiteral("x")) << QByteArray("\xef\xbf\xbdx");
    QTest::newRow("long text") << QVariant(QString(3000, u'ß')) << QString(3000, u'ß').toUtf8();
    QTest::newRow("a character, not a text") << QVariant(QChar(u'ä')) << QByteArray("\xc3\xa4");
}

void tst_DataAccess::textsOfOneStatementAreStoredAsGiven()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, stored);
    TestDatabase db;
    db.exec(QStringLiteral("CREATE TABLE Texte (Nr int, Txt text)"));
    auto connection = db.open();

    // A statement of many texts, run twice: each text stands apart from those beside it, and
    // nothing of the first run shows in the second.
    const QString insert =
        QStringLiteral("INSERT INTO Texte (Nr, Txt) VALUES (?, ?), (?, ?), (?, ?)");
    connection->execute(insert, {1, QString(200, u'v'), 2, value, 3, QStringLiteral("n")});
    connection->execute(insert, {4, value, 5, QStringLiteral("kurz"), 6, QString(20, u'w')});

    const QList<QVariantList> rows =
        db.rows(QStringLiteral("SELECT Nr, typeof(Txt), CAST(Txt AS BLOB) FROM Texte ORDER BY Nr"));
    const QList<QByteArray> expected = {QByteArray(200, 'v'), stored,
                                        QByteArray("n"),      stored,
                                        QByteArray("kurz"),   QByteArray(20, 'w')};
    QCOMPARE(rows.size(), expected.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows.at(i).at(1).toString(), QStringLiteral("text"));
        QCOMPARE(rows.at(i).at(2).toByteArray(), expected.at(i));
    }
}

void tst_DataAccess::itemMatchesNamesInAnyCase_data()
{
    QTest::addColumn<QString>("addressColumn");
    QTest::addColumn<QString>("vehicleColumn");

    QTest::newRow("as the table spells them") << "FAPEADDRID"
                                              << "FaPeFahrzeugID";
    QTest::newRow("capitals") << "FAPEADDRID"
                              << "FAPEFAHRZEUGID";
    QTest::newRow("prefix style") << "FaPeAddrId"
                                  << "FaPeFahrzeugId";
    QTest::newRow("lower case") << "fapeaddrid"
                                << "fapefahrzeugid";
}

void tst_DataAccess::itemMatchesNamesInAnyCase()
{
    QFETCH(QString, addressColumn);
    QFETCH(QString, vehicleColumn);
    TestDatabase db;
    auto connection = db.open();

    auto rs = connection->openRecordset(
        QStringLiteral("SELECT TOP 1 * FROM Fahrzeuge_und_Personen"), 2, 0, 3);
    rs->addNew();
    rs->fields().item(addressColumn).setValue(int32Value(4711));
    rs->fields().item(QStringLiteral("FaPeContactId")).setValue(int16Value(1));
    rs->fields().item(vehicleColumn).setValue(int32Value(12));
    rs->update();
    QCOMPARE(valueOf(*rs, addressColumn.toLower()).toInt(), 4711);

    QCOMPARE(db.rows(QStringLiteral(
                 "SELECT FAPEADDRID, FAPECONTACTID, FaPeFahrzeugID FROM Fahrzeuge_und_Personen")),
             QList<QVariantList>({{4711, 1, 12}}));
    auto lookup = connection->openRecordset(QStringLiteral("Fahrzeuge_und_Personen"), 2, 0, 3);
    QVERIFY(!lookup->isEof());
    QCOMPARE(valueOf(*lookup, addressColumn).toInt(), 4711);
    QCOMPARE(valueOf(*lookup, vehicleColumn).toInt(), 12);
}

void tst_DataAccess::unknownColumnIsAFailure_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("readFirst");
    QTest::addColumn<bool>("adding");

    QTest::newRow("adding a row") << "SELECT TOP 1 * FROM Adress"
                                  << "AdreNichtDa" << false << true;
    QTest::newRow("reading a found row") << "Adress"
                                         << "AdreNichtDa" << true << false;
    QTest::newRow("column the SELECT left out") << "SELECT AdreAddrId FROM Adress"
                                                << "AdreOrt" << true << false;
    QTest::newRow("column the SELECT left out, asked before EOF") << "SELECT AdreAddrId FROM Adress"
                                                                  << "AdreOrt" << false << false;
}

void tst_DataAccess::unknownColumnIsAFailure()
{
    QFETCH(QString, source);
    QFETCH(QString, column);
    QFETCH(bool, readFirst);
    QFETCH(bool, adding);
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO Adress (AdreAddrId, AdreOrt) VALUES (1, 'Kiel')"));
    auto connection = db.open();
    auto rs = connection->openRecordset(source, 2, 0, 3);
    if (readFirst)
        QVERIFY(!rs->isEof());
    if (adding)
        rs->addNew();

    const auto failure = failureOf([&] { rs->fields().item(column).value(); });

    QVERIFY(failure);
    QCOMPARE(failure->number(), number(FailureNumber::UnknownColumn));
    QVERIFY2(failure->description().contains(column), qPrintable(failure->description()));
}

void tst_DataAccess::overLongTextIsRefused_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("postcode at its width") << "AdrePlz"
                                           << "1234567890" << true;
    QTest::newRow("postcode one too long") << "AdrePlz"
                                           << "12345678901" << false;
    QTest::newRow("umlauts count as one") << "AdreOrt" << QString(50, u'ü') << true;
    QTest::newRow("umlauts one too long") << "AdreOrt" << QString(51, u'ü') << false;
}

void tst_DataAccess::overLongTextIsRefused()
{
    QFETCH(QString, column);
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    TestDatabase db;
    auto connection = db.open();
    auto rs = connection->openRecordset(QStringLiteral("SELECT TOP 1 * FROM Adress"), 2, 0, 3);
    rs->addNew();
    rs->fields().item(QStringLiteral("AdreAddrId")).setValue(int32Value(5));
    rs->fields().item(column).setValue(text);

    const auto failure = failureOf([&] { rs->update(); });

    if (accepted) {
        QVERIFY2(!failure, failure ? qPrintable(failure->description()) : "");
        QCOMPARE(db.scalar(QStringLiteral("SELECT %1 FROM Adress").arg(column)).toString(), text);
        return;
    }
    QVERIFY(failure);
    QCOMPARE(failure->number(), number(FailureNumber::UpdateRefused));
    QVERIFY2(failure->description().contains(QLatin1String("Adress")),
             qPrintable(failure->description()));
    QCOMPARE(db.count(QStringLiteral("Adress")), 0);
    // The next row goes in as usual.
    rs->addNew();
    rs->fields().item(QStringLiteral("AdreAddrId")).setValue(int32Value(6));
    rs->update();
    QCOMPARE(db.count(QStringLiteral("Adress")), 1);
}

void tst_DataAccess::rejectedSourceIsAFailure_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("adding");
    QTest::addColumn<int>("expectedNumber");
    QTest::addColumn<QString>("named");

    QTest::newRow("unknown table")
        << "SELECT * FROM NichtDa" << false << number(FailureNumber::QueryRejected) << "NichtDa";
    QTest::newRow("broken query") << "SELECT * FROM Adress WHERE" << false
                                  << number(FailureNumber::QueryRejected)
                                  << "SELECT * FROM Adress WHERE";
    QTest::newRow("adding to an unknown table")
        << "SELECT TOP 1 * FROM NichtDa" << true << number(FailureNumber::QueryRejected)
        << "NichtDa";
    QTest::newRow("not a SELECT") << "DELETE FROM Adress" << false
                                  << number(FailureNumber::BadSource) << "DELETE FROM Adress";
}

void tst_DataAccess::rejectedSourceIsAFailure()
{
    QFETCH(QString, source);
    QFETCH(bool, adding);
    QFETCH(int, expectedNumber);
    QFETCH(QString, named);
    TestDatabase db;
    db.exec(QStringLiteral("INSERT INTO Adress (AdreAddrId) VALUES (1)"));
    auto connection = db.open();

    const auto failure = failureOf([&] {
        auto rs = connection->openRecordset(source, 2, 0, 3);
        if (adding) {
            rs->addNew();
            rs->fields().item(QStringLiteral("Spalte")).setValue(1);
        } else {
            rs->isEof();
        }
    });

    QVERIFY(failure);
    QCOMPARE(failure->number(), expectedNumber);
    QVERIFY2(failure->description().contains(named), qPrintable(failure->description()));
    QCOMPARE(db.count(QStringLiteral("Adress")), 1);
}

void tst_DataAccess::transactionsKeepOnlyWhatWasCommitted()
{
    TestDatabase db;
    auto connection = db.open();

    connection->beginTransaction();
    addCompany(*connection, 1);
    connection->commitTransaction();
    QVERIFY(!connection->inTransaction());

    connection->beginTransaction();
    addCompany(*connection, 2);
    connection->rollbackTransaction();

    connection->beginTransaction();
    addCompany(*connection, 3);
    addCompany(*connection, 4);
    connection->commitTransaction();

    // A transaction still open when the connection ends is not kept.
    connection->beginTransaction();
    addCompany(*connection, 5);
    connection.reset();

    QCOMPARE(companyIds(db), QList<int>({1, 3, 4}));
}

void tst_DataAccess::savepointsUndoPartOfATransaction()
{
    TestDatabase db;
    auto connection = db.open();

    connection->beginTransaction();
    addCompany(*connection, 1);
    connection->setSavepoint(QStringLiteral("zeile"));
    addCompany(*connection, 2);
    connection->rollbackToSavepoint(QStringLiteral("zeile"));
    addCompany(*connection, 3);
    connection->releaseSavepoint(QStringLiteral("zeile"));
    connection->setSavepoint(QStringLiteral("zeile"));
    addCompany(*connection, 4);
    connection->releaseSavepoint(QStringLiteral("zeile"));
    connection->commitTransaction();

    QCOMPARE(companyIds(db), QList<int>({1, 3, 4}));
}

void tst_DataAccess::strictModeRefusesAStatementWhileAResultIsUnfinished_data()
{
    QTest::addColumn<QString>("next"); // select, insert, begin, savepoint, columns

    for (const char* next : {"select", "insert", "begin", "savepoint", "columns"})
        QTest::newRow(next) << next;
}

void tst_DataAccess::strictModeRefusesAStatementWhileAResultIsUnfinished()
{
    QFETCH(QString, next);
    TestDatabase db;
    db.addCompany(1, QStringLiteral("Nord"));
    db.addCompany(2, QStringLiteral("Süd"));
    auto connection = db.open();
    QVERIFY(connection->strictResults());
    const auto runNext = [&] {
        if (next == QLatin1String("select")) {
            connection->openRecordset(QStringLiteral("SELECT * FROM Staff"), 2, 0, 3)->isEof();
        } else if (next == QLatin1String("insert")) {
            addCompany(*connection, 3);
        } else if (next == QLatin1String("begin")) {
            connection->beginTransaction();
        } else if (next == QLatin1String("savepoint")) {
            connection->setSavepoint(QStringLiteral("zeile"));
        } else {
            auto rs = connection->openRecordset(QStringLiteral("Banks"), 2, 0, 3);
            rs->addNew();
            rs->fields().item(QStringLiteral("BankName")).setValue(QStringLiteral("x"));
        }
    };
    if (next == QLatin1String("savepoint"))
        connection->beginTransaction();

    // A result read to its last row is still pending until its statement is finished.
    const auto list = connection->select(QStringLiteral("SELECT * FROM Company"), {});
    while (list->statement->next()) {
    }
    const auto failure = failureOf(runNext);
    QVERIFY(failure);
    QCOMPARE(failure->number(), number(FailureNumber::QueryRejected));
    QVERIFY2(failure->description().contains(QLatin1String("SELECT * FROM Company")) &&
                 failure->description().contains(QLatin1String("noch nicht zu Ende gelesen")),
             qPrintable(failure->description()));

    list->statement->finish();
    const auto afterFinish = failureOf(runNext);
    QVERIFY2(!afterFinish, afterFinish ? qPrintable(afterFinish->description()) : "");

    // Without the strict rule the embedded engine lets the statement through.
    auto lenient = db.open();
    lenient->setStrictResults(false);
    const auto open = lenient->select(QStringLiteral("SELECT * FROM Company"), {});
    QVERIFY(open->statement->next());
    QVERIFY(!failureOf(
        [&] { lenient->openRecordset(QStringLiteral("SELECT * FROM Staff"), 2, 0, 3)->isEof(); }));
    open->statement->finish();
}

void tst_DataAccess::recordsetsLeaveNoResultPending_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("expected"); // CompCompId|CompDescription1 of every row

    QTest::newRow("lookup on its first row")
        << "SELECT TOP 1 * FROM Company WHERE CompCompId=2" << QStringList{"2|Süd"};
    QTest::newRow("lookup that finds nothing")
        << "SELECT * FROM Company WHERE CompCompId=9" << QStringList();
    QTest::newRow("company list") << "Company" << QStringList{"1|Nord", "2|Süd", "3|Zentrale"};
}

// The owner lookup stays on its row while the duplicate check and the inserts run; the
// company list is walked while the window looks other things up.
void tst_DataAccess::recordsetsLeaveNoResultPending()
{
    QFETCH(QString, source);
    QFETCH(QStringList, expected);
    TestDatabase db;
    db.addCompany(1, QStringLiteral("Nord"));
    db.addCompany(2, QStringLiteral("Süd"));
    db.addCompany(3, QStringLiteral("Zentrale"));
    auto connection = db.open();

    auto rs = connection->openRecordset(source, 2, 0, 3);
    QStringList seen;
    const auto failure = failureOf([&] {
        while (!rs->isEof()) {
            connection->openRecordset(QStringLiteral("SELECT * FROM Staff"), 2, 0, 3)->isEof();
            addCompany(*connection, 100 + int(seen.size()));
            seen.append(valueOf(*rs, QStringLiteral("CompCompId")).toString() + u'|' +
                        valueOf(*rs, QStringLiteral("CompDescription1")).toString());
            rs->moveNext();
        }
    });
    QVERIFY2(!failure, failure ? qPrintable(failure->description()) : "");
    QCOMPARE(seen, expected);
}

// A name the catalogue gives cannot end its quotes early, in any dialect.
void tst_DataAccess::catalogueNamesAreQuotedWhole_data()
{
    QTest::addColumn<SqlDialect>("dialect");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("SQL Server, reserved word") << SqlDialect::SqlServer << "Order"
                                               << "[Order]";
    QTest::newRow("SQL Server, closing bracket")
        << SqlDialect::SqlServer << "a]; DROP TABLE Adress; --"
        << "[a]]; DROP TABLE Adress; --]";
    QTest::newRow("PostgreSQL, as spelled") << SqlDialect::PostgreSql << "Rechnungen"
                                            << "\"Rechnungen\"";
    QTest::newRow("PostgreSQL, double quote") << SqlDialect::PostgreSql << "a\"b"
                                              << "\"a\"\"b\"";
    QTest::newRow("embedded, blank") << SqlDialect::Sqlite << "Kunden AddrId"
                                     << "\"Kunden AddrId\"";
}

void tst_DataAccess::catalogueNamesAreQuotedWhole()
{
    QFETCH(SqlDialect, dialect);
    QFETCH(QString, name);
    QFETCH(QString, quoted);
    const DbConnection connection(QStringLiteral("not opened"), dialect, {}, {});
    QCOMPARE(connection.quotedName(name), quoted);
}

QTEST_GUILESS_MAIN(tst_DataAccess)
#include "tst_DataAccess.moc"
