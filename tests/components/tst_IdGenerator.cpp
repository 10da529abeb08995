#include "DbConnection.h"
#include "DbRecordset.h"
#include "FailAtStatement.h"
#include "IdGenerator.h"
#include "TestDatabase.h"

#include <QTest>

using namespace morv;
using morv::test::TestDatabase;

namespace {

// The column each table is keyed by, for setting up stored rows.
QString keyOf(const QString& table)
{
    if (table == QLatin1String("Adress"))
        return QStringLiteral("AdreAddrId");
    if (table == QLatin1String("Fahrzeuge"))
        return QStringLiteral("FahrFahrzeugID");
    return {};
}

// Stores rows with these keys and record numbers (0: no RecordID).
void store(const TestDatabase& db, const QString& table, const QList<int>& keys,
           const QList<int>& recordIds)
{
    for (qsizetype i = 0; i < keys.size(); ++i) {
        db.exec(
            QStringLiteral("INSERT INTO %1 (%2, RecordID) VALUES (?, ?)").arg(table, keyOf(table)),
            {keys.at(i), recordIds.at(i) == 0 ? QVariant() : QVariant(recordIds.at(i))});
    }
}

qsizetype lookupsIn(const test::FailAtStatement& seen)
{
    qsizetype n = 0;
    for (const QString& sql : seen.statements)
        n += sql.contains(QLatin1String("MAX("), Qt::CaseInsensitive) ? 1 : 0;
    return n;
}

void addAddress(DbConnection& connection, int key, int recordId)
{
    auto rs = connection.openRecordset(QStringLiteral("SELECT TOP 1 * FROM Adress"), 2, 0, 3);
    rs->addNew();
    rs->fields().item(QStringLiteral("AdreAddrId")).setValue(int32Value(key));
    rs->fields().item(QStringLiteral("RecordID")).setValue(int32Value(recordId));
    rs->update();
}

} // namespace

class tst_IdGenerator : public QObject {
    Q_OBJECT

private slots:
    void newIdIsAboveEveryStoredNumber_data();
    void newIdIsAboveEveryStoredNumber();
    void topOfTheRangeGivesAFreeNumber_data();
    void topOfTheRangeGivesAFreeNumber();
    void recordIdIsCountedUpOnlyInsideAWriteTransaction();
    void keysOnlyDrawnAreCountedUpFromSetToSet();
    void lookupSeeksAnIndex_data();
    void lookupSeeksAnIndex();
    void cleanPlate_data();
    void cleanPlate();
};

void tst_IdGenerator::newIdIsAboveEveryStoredNumber_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("keyColumn");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QList<int>>("recordIds");
    QTest::addColumn<int>("expected");

    QTest::newRow("address key") << "Adress"
                                 << "AdreAddrId" << QList<int>{5, 17, 9} << QList<int>{40, 3, 12}
                                 << 18;
    QTest::newRow("address RecordID") << "Adress"
                                      << "" << QList<int>{5, 17, 9} << QList<int>{40, 3, 12} << 41;
    QTest::newRow("vehicle key") << "Fahrzeuge"
                                 << "FahrFahrzeugID" << QList<int>{100, 250} << QList<int>{1, 2}
                                 << 251;
    QTest::newRow("RecordID beside rows without one")
        << "Fahrzeuge"
        << "" << QList<int>{1, 2, 3} << QList<int>{0, 7, 0} << 8;
    QTest::newRow("empty table, key") << "Adress"
                                      << "AdreAddrId" << QList<int>() << QList<int>() << 1;
    QTest::newRow("empty table, RecordID") << "Adress"
                                           << "" << QList<int>() << QList<int>() << 1;
    QTest::newRow("only negative keys") << "Adress"
                                        << "AdreAddrId" << QList<int>{-7} << QList<int>{1} << 1;
    QTest::newRow("last key of the range")
        << "Adress"
        << "AdreAddrId" << QList<int>{1, 2147483646} << QList<int>{1, 2} << 2147483647;
    QTest::newRow("last RecordID of the range")
        << "Fahrzeuge"
        << "" << QList<int>{1} << QList<int>{2147483646} << 2147483647;
}

void tst_IdGenerator::newIdIsAboveEveryStoredNumber()
{
    QFETCH(QString, table);
    QFETCH(QString, keyColumn);
    QFETCH(QList<int>, keys);
    QFETCH(QList<int>, recordIds);
    QFETCH(int, expected);
    TestDatabase db;
    store(db, table, keys, recordIds);
    auto connection = db.open();
    IdGenerator ids;

    const qint32 id = ids.newId(*connection, table, keyColumn, 0, 0);

    QCOMPARE(id, expected);
    const QString column = keyColumn.isEmpty() ? QStringLiteral("RecordID") : keyColumn;
    QCOMPARE(
        db.scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(table, column), {id})
            .toInt(),
        0);
}

void tst_IdGenerator::topOfTheRangeGivesAFreeNumber_data()
{
    QTest::addColumn<QString>("keyColumn");
    QTest::addColumn<QList<int>>("stored");
    QTest::addColumn<bool>("inTransaction");
    QTest::addColumn<QList<int>>("expected");

    constexpr int top = 2147483647;
    // Each number given is stored before the next is asked for.
    QTest::newRow("key at the top, nothing below")
        << "AdreAddrId" << QList<int>{top} << false << QList<int>{1, 2, 3};
    QTest::newRow("key at the top, gaps below")
        << "AdreAddrId" << QList<int>{1, 2, 5, 7, top} << false << QList<int>{3, 4, 6, 8};
    QTest::newRow("RecordID at the top")
        << "" << QList<int>{1, 2, top} << false << QList<int>{3, 4};
    QTest::newRow("RecordID counted up to the top inside a transaction")
        << "" << QList<int>{1, top - 1} << true << QList<int>{top, 2, 3};
}

void tst_IdGenerator::topOfTheRangeGivesAFreeNumber()
{
    QFETCH(QString, keyColumn);
    QFETCH(QList<int>, stored);
    QFETCH(bool, inTransaction);
    QFETCH(QList<int>, expected);
    TestDatabase db;
    // The other column gets numbers of its own, far from those asked for.
    QList<int> others;
    for (qsizetype i = 0; i < stored.size(); ++i)
        others.append(1000 + int(i));
    if (keyColumn.isEmpty())
        store(db, QStringLiteral("Adress"), others, stored);
    else
        store(db, QStringLiteral("Adress"), stored, others);
    auto connection = db.open();
    if (inTransaction)
        connection->beginTransaction();
    IdGenerator ids;

    QList<int> given;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const qint32 id = ids.newId(*connection, QStringLiteral("Adress"), keyColumn, 0, 0);
        given.append(id);
        if (keyColumn.isEmpty())
            addAddress(*connection, 2000 + int(i), id);
        else
            addAddress(*connection, id, 2000 + int(i));
    }
    QCOMPARE(given, expected);
    if (inTransaction)
        connection->commitTransaction();
}

void tst_IdGenerator::recordIdIsCountedUpOnlyInsideAWriteTransaction()
{
    TestDatabase db;
    store(db, QStringLiteral("Adress"), {1}, {10});
    auto connection = db.open();
    test::FailAtStatement seen;
    connection->setObserver(&seen);
    IdGenerator ids;
    const auto recordId = [&] {
        return ids.newId(*connection, QStringLiteral("Adress"), QString());
    };

    // Outside a transaction every call asks, so without an insert the answer stays.
    QCOMPARE(recordId(), 11);
    QCOMPARE(recordId(), 11);
    QCOMPARE(lookupsIn(seen), 2);

    // Inside one, the highest number is asked once and counted up from there.
    seen.statements.clear();
    connection->beginTransaction();
    QCOMPARE(recordId(), 11);
    QCOMPARE(recordId(), 12);
    addAddress(*connection, 2, 12);
    QCOMPARE(recordId(), 13);
    QCOMPARE(lookupsIn(seen), 1);
    // Key columns, which export keys fill as well, are asked every time.
    QCOMPARE(ids.newId(*connection, QStringLiteral("Adress"), QStringLiteral("AdreAddrId")), 3);
    QCOMPARE(ids.newId(*connection, QStringLiteral("Adress"), QStringLiteral("AdreAddrId")), 3);
    QCOMPARE(lookupsIn(seen), 3);
    connection->commitTransaction();

    // What others stored between two transactions is seen by the next one.
    store(db, QStringLiteral("Adress"), {3}, {50});
    seen.statements.clear();
    connection->beginTransaction();
    QCOMPARE(recordId(), 51);
    connection->rollbackTransaction();
    connection->beginTransaction();
    QCOMPARE(recordId(), 51);
    QCOMPARE(lookupsIn(seen), 2);
    connection->rollbackTransaction();
}

void tst_IdGenerator::keysOnlyDrawnAreCountedUpFromSetToSet()
{
    TestDatabase db;
    store(db, QStringLiteral("Adress"), {5}, {1});
    auto connection = db.open();
    test::FailAtStatement seen;
    connection->setObserver(&seen);
    IdGenerator ids;
    const QString table = QStringLiteral("Adress");
    const QString key = QStringLiteral("AdreAddrId");
    const auto drawn = [&](qint32 count) {
        return ids.newIds(*connection, table, key, count, IdGenerator::KeyNumbers::OnlyDrawn);
    };

    // Outside a transaction every set asks.
    QCOMPARE(drawn(3), 6);
    QCOMPARE(drawn(3), 6);
    QCOMPARE(lookupsIn(seen), 2);

    seen.statements.clear();
    connection->beginTransaction();
    QCOMPARE(drawn(3), 6);
    QCOMPARE(drawn(2), 9);
    QCOMPARE(lookupsIn(seen), 1);
    // RecordID is counted on a slot of its own.
    QCOMPARE(ids.newId(*connection, table, QString()), 2);
    // A key the line-by-line path takes is asked for, and the sets after it ask again.
    addAddress(*connection, 9, 3);
    QCOMPARE(ids.newId(*connection, table, key), 10);
    addAddress(*connection, 10, 4);
    QCOMPARE(drawn(1), 11);
    // Keys that other rows are given as well are asked for every time.
    QCOMPARE(ids.newIds(*connection, table, key, 1), 11);
    addAddress(*connection, 40, 5);
    QCOMPARE(drawn(1), 41);
    // Numbers drawn for rows that were then not written are asked for again.
    ids.forgetReserved();
    QCOMPARE(drawn(1), 41);
    QCOMPARE(lookupsIn(seen), 7);
    connection->commitTransaction();

    // What others stored between two transactions is seen by the next one.
    store(db, QStringLiteral("Adress"), {60}, {50});
    connection->beginTransaction();
    QCOMPARE(drawn(1), 61);
    connection->rollbackTransaction();
}

void tst_IdGenerator::lookupSeeksAnIndex_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("keyColumn");

    QTest::newRow("Adress key") << "Adress"
                                << "AdreAddrId";
    QTest::newRow("Fahrzeuge key") << "Fahrzeuge"
                                   << "FahrFahrzeugID";
    for (const char* table :
         {"Adress", "Ansprechpartner", "AddrFreiFelder", "AddrToComp", "Banks", "Fahrzeuge",
          "Fahrzeuge_und_Personen", "Kilometerstand", "Fahr_Freifelder"})
        QTest::addRow("%s RecordID", table) << table << "";
}

void tst_IdGenerator::lookupSeeksAnIndex()
{
    QFETCH(QString, table);
    QFETCH(QString, keyColumn);
    TestDatabase db;
    auto connection = db.open();
    test::FailAtStatement seen;
    connection->setObserver(&seen);

    IdGenerator().newId(*connection, table, keyColumn, 0, 0);

    QCOMPARE(seen.statements.size(), 1);
    const QList<QVariantList> plan =
        db.rows(QStringLiteral("EXPLAIN QUERY PLAN ") + seen.statements.first());
    QVERIFY(!plan.isEmpty());
    for (const QVariantList& step : plan) {
        const QString detail = step.last().toString();
        QVERIFY2(detail.startsWith(QLatin1String("SEARCH")), qPrintable(detail));
    }
}

void tst_IdGenerator::cleanPlate_data()
{
    QTest::addColumn<QString>("plate");
    QTest::addColumn<QString>("expected");

    QTest::newRow("blank and hyphen") << "hh-ab 123"
                                      << "HHAB123";
    QTest::newRow("already clean") << "HHAB123"
                                   << "HHAB123";
    QTest::newRow("umlauts are letters") << "Lö-ü 7"
                                         << "LÖÜ7";
    QTest::newRow("ß has no capital of its own") << "ß-x 1"
                                                 << "ßX1";
    QTest::newRow("dots, slashes, tabs") << "B.MW/7\t-Ä"
                                         << "BMW7Ä";
    QTest::newRow("nothing left") << " - . "
                                  << "";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_IdGenerator::cleanPlate()
{
    QFETCH(QString, plate);
    QFETCH(QString, expected);
    QCOMPARE(IdGenerator().cleanPlate(plate), expected);
}

QTEST_GUILESS_MAIN(tst_IdGenerator)
#include "tst_IdGenerator.moc"
