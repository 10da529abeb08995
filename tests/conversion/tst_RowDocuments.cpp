// A set's rows as they reach the database, whatever form they travel in (values bound one by
// one, one JSON document or one array per column the server reads): every text comes back as it
// was, the quotes, backslashes, braces, blanks and control characters a document or an array
// must escape or keep among them, a null text as NULL on a server, a bit as 1, a time and a date
// as they were. On the embedded database and on the test server as the program reaches them, and
// through the stand-in for a SQL Server that reads documents, its login German: a date whose day
// is 12 or less keeps its day and month, one whose day is above 12 is stored at all.
#include "DbConnection.h"
#include "Failure.h"
#include "RecordedStatement.h"
#include "SetStatements.h"
#include "TestDatabase.h"

#include <QDateTime>
#include <QTest>

using namespace morv;
using namespace morv::test;

class TestRowDocuments : public QObject {
    Q_OBJECT

private slots:
    void rowsComeBackAsTheyWere_data();
    void rowsComeBackAsTheyWere();
};

void TestRowDocuments::rowsComeBackAsTheyWere_data()
{
    QTest::addColumn<bool>("asSqlServer");
    QTest::addColumn<QString>("name");
    const QList<std::pair<const char*, QString>> names{
        {"plain", QStringLiteral("Meier")},
        {"umlauts and the euro", QStringLiteral("Müller-Lüdenscheidt €")},
        {"quotes", QStringLiteral("\"Zum Anker\" O'Brien")},
        {"backslashes", QStringLiteral(R"(C:\Werkstatt\ \"x\")")},
        {"tab, line end, a control character", QStringLiteral("a\tb\r\nc\x01d")},
        {"braces and commas", QStringLiteral("{Meier, Schulz}")},
        {"blanks around", QStringLiteral("  Meier ")},
        {"a backslash and a quote at the end", QStringLiteral("Meier\\\"")},
        {"the word NULL", QStringLiteral("NULL")},
        {"empty", QStringLiteral("")},
        {"null", QString()},
    };
    for (const auto& [label, name] : names) {
        // The embedded engine is handed an empty text for a null one, in every form.
        if (!name.isNull() || TestDatabase::onServer())
            QTest::addRow("%s", label) << false << name;
        if (!TestDatabase::onServer())
            QTest::addRow("%s, SQL Server reading a document", label) << true << name;
    }
}

void TestRowDocuments::rowsComeBackAsTheyWere()
{
    QFETCH(bool, asSqlServer);
    QFETCH(QString, name);
    TestDatabase db;
    QStringList sent;
    const auto fromSqlServer2016 = [](const QString& sql) {
        return sql.startsWith(QLatin1String("SELECT compatibility_level FROM sys.databases"))
                   ? QStringLiteral("SELECT 130")
                   : sql;
    };
    const std::unique_ptr<DbConnection> connection =
        asSqlServer ? sqlServerConnection(db.path(), sent, fromSqlServer2016) : db.open();
    QVERIFY(connection);

    const QDateTime stamp(QDate(2026, 12, 19), QTime(6, 30, 5));
    RowInserts rows(QStringLiteral("Ansprechpartner"),
                    {QStringLiteral("AnspAddrId"), QStringLiteral("AnspContactID"),
                     QStringLiteral("AnspName"), QStringLiteral("AnspVIP"),
                     QStringLiteral("CreateDate"), QStringLiteral("ChangeDate")});
    // The first set's days 12 or less, the second's above.
    const auto dateOf = [](int key) { return QDate(2026, 3, key <= 3 ? key * 3 : key * 4); };
    // The first set's rows share the text, which a server may then take once; in the second it
    // stands among others.
    const auto nameOf = [&name](int key) { return key == 5 ? QStringLiteral("anders") : name; };
    try {
        connection->beginTransaction();
        for (int key = 1; key <= 6; ++key) {
            rows.values() << key << QVariant::fromValue(qint16(1)) << nameOf(key) << QVariant(true)
                          << stamp << dateOf(key);
            if (key % 3 == 0) {
                rows.write(*connection);
                rows.clear();
            }
        }
        connection->commitTransaction();
    } catch (const Failure& failure) {
        QFAIL(qPrintable(failure.description()));
    }
    if (asSqlServer)
        QVERIFY(std::any_of(sent.cbegin(), sent.cend(), [](const QString& sql) {
            return sql.contains(QLatin1String("OPENJSON"));
        }));

    const QList<QVariantList> stored =
        db.rows(QStringLiteral("SELECT AnspAddrId, AnspName, AnspVIP, CreateDate, ChangeDate "
                               "FROM Ansprechpartner ORDER BY AnspAddrId"));
    QCOMPARE(stored.size(), 6);
    for (int key = 1; key <= 6; ++key) {
        const QVariantList& row = stored.at(key - 1);
        QCOMPARE(row.at(0).toInt(), key);
        QCOMPARE(row.at(1).isNull(), nameOf(key).isNull());
        QCOMPARE(row.at(1).toString(), nameOf(key));
        QCOMPARE(row.at(2).toInt(), 1);
        QCOMPARE(row.at(3).toDateTime(), stamp);
        QCOMPARE(row.at(4).toDateTime(), dateOf(key).startOfDay());
    }
}

QTEST_GUILESS_MAIN(TestRowDocuments)
#include "tst_RowDocuments.moc"
