/*
 * Runs a table of connect strings through cutConnectName, which cuts the server and the database
 * name out of each. cut_data supplies the rows, and Qt Test calls cut once for each of them. A row
 * holds the string, whether a Failure is expected, and the two names. cut asks for the server
 * first and the database second, so a row that expects a failure passes as soon as either call
 * throws.
 */
#include "ConnectName.h"
#include "Failure.h"

#include <QTest>

using namespace morv;

class TestConnectName : public QObject {
    Q_OBJECT

private slots:
    void cut_data();
    void cut();
};

void TestConnectName::cut_data()
{
    QTest::addColumn<QString>("connectString");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("database");

    QTest::newRow("among other entries")
        << "Provider=SQLOLEDB;Server=Werkstatt01;UID=sa;Database=Betrieb;" << false << "Werkstatt01"
        << "Betrieb";
    QTest::newRow("lower-case keys") << "server=WS1;database=Kasse;" << false << "WS1"
                                     << "Kasse";
    QTest::newRow("database before server")
        << "Database=Betrieb;Server=Werkstatt01;" << false << "Werkstatt01"
        << "Betrieb";
    QTest::newRow("empty value") << "Server=;Database=Betrieb;" << false << ""
                                 << "Betrieb";
    QTest::newRow("value keeps its case and blanks")
        << "SERVER= WerkStatt ;DATABASE=be Trieb;" << false << " WerkStatt "
        << "be Trieb";
    // The server entry is closed by its ";", the database entry is not, so its value has no end to
    // cut at.
    QTest::newRow("last entry without ;") << "Server=Werkstatt01;Database=Betrieb" << true << ""
                                          << "";
    QTest::newRow("server missing") << "Database=Betrieb;" << true << ""
                                    << "";
    QTest::newRow("database missing") << "Server=Werkstatt01;" << true << ""
                                      << "";
    // A letter whose upper case is longer must not shift the cut.
    QTest::newRow("sharp s before the key") << "Straße=1;Server=WS;Database=DB;" << false << "WS"
                                            << "DB";
    // Positions are 16-bit numbers: a ";" at 32,767 is the last one that can be held.
    QTest::newRow("; at position 32767") << "Database=DB;Server=" + QString(32747, u'x') + ";"
                                         << false << QString(32747, u'x') << "DB";
    // Positions count from 1: "Database=DB;" and "Server=" take 19 characters, so 32,748 letters
    // put the ";" at 19 + 32748 + 1 = 32768.
    QTest::newRow("; at position 32768")
        << "Database=DB;Server=" + QString(32748, u'x') + ";" << true << ""
        << "";
}

void TestConnectName::cut()
{
    QFETCH(QString, connectString);
    QFETCH(bool, fails);
    QFETCH(QString, server);
    QFETCH(QString, database);

    try {
        const QString cutServer = cutConnectName(connectString, QString::fromLatin1(serverKey));
        const QString cutDatabase = cutConnectName(connectString, QString::fromLatin1(databaseKey));
        QVERIFY2(!fails, "the names were cut where they should not be");
        QCOMPARE(cutServer, server);
        QCOMPARE(cutDatabase, database);
        // QCOMPARE takes a null and an empty QString as equal, so the row with the empty server
        // needs this check of its own.
        QVERIFY(!cutServer.isNull());
    } catch (const Failure&) {
        QVERIFY2(fails, "cutting the names failed");
    }
}

QTEST_GUILESS_MAIN(TestConnectName)
#include "tst_connectname.moc"
