#include "ExportFixture.h"
#include "Failure.h"
#include "HostileFiles.h"
#include "InputCheck.h"
#include "RecordingInteraction.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace morv;
using namespace morv::test;

Q_DECLARE_METATYPE(morv::test::HostileFile)

namespace {

QByteArray fieldsLine(int count)
{
    return exportLine(QStringList(count, QStringLiteral("feld")));
}

} // namespace

// The input check reads the first line of each file, whatever the file holds: it answers with
// its format message or a report, never holds more of a line than the run would accept, and
// does not look at DebiFzg once DebiAddr failed.
class TestHostileInputCheck : public QObject {
    Q_OBJECT

private slots:
    void firstLine_data();
    void firstLine();
};

void TestHostileInputCheck::firstLine_data()
{
    QTest::addColumn<bool>("inAddresses");
    QTest::addColumn<HostileFile>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("reportNumber");

    const QString addressFormat = QStringLiteral("Falsches Dateiformat von DebiAddr !");
    const QString vehicleFormat = QStringLiteral("Falsches Dateiformat von DebiFzg !");
    const int fileAccess = int(FailureNumber::FileAccess);

    // The huge line starts as a record of its kind: only its length can fail it.
    QTest::newRow("DebiAddr: 100 MB line") << true << HostileFile::HugeLine << "" << fileAccess;
    QTest::newRow("DebiFzg: 100 MB line") << false << HostileFile::HugeLine << "" << fileAccess;
    QTest::newRow("DebiAddr: garbage") << true << HostileFile::Garbage << addressFormat << 0;
    QTest::newRow("DebiAddr: only CR") << true << HostileFile::OnlyCr << addressFormat << 0;
    QTest::newRow("DebiAddr: only NUL") << true << HostileFile::OnlyNul << addressFormat << 0;
    QTest::newRow("DebiFzg: garbage") << false << HostileFile::Garbage << vehicleFormat << 0;
    QTest::newRow("DebiFzg: only CR") << false << HostileFile::OnlyCr << vehicleFormat << 0;
    QTest::newRow("DebiFzg: only NUL") << false << HostileFile::OnlyNul << vehicleFormat << 0;
}

void TestHostileInputCheck::firstLine()
{
    QFETCH(bool, inAddresses);
    QFETCH(HostileFile, kind);
    QFETCH(QString, text);
    QFETCH(int, reportNumber);

    QTemporaryDir dir;
    const QString addresses = QDir(dir.path()).filePath(QStringLiteral("DebiAddr"));
    const QString vehicles = QDir(dir.path()).filePath(QStringLiteral("DebiFzg"));
    if (inAddresses) {
        writeHostileFile(addresses, kind, fieldsLine(15));
        // Empty, so that reading it would be reported.
        writeFile(vehicles, QByteArray());
    } else {
        writeFile(addresses, joinLines({fieldsLine(15)}));
        writeHostileFile(vehicles, kind, fieldsLine(6));
    }

    RecordingInteraction interaction;
    QList<int> reports;
    qint32 selected = 0;
    const qint64 memoryBefore = peakMemoryBytes();
    const bool answer =
        checkInput({QStringLiteral("3"), addresses, vehicles}, selected, interaction,
                   [&](const Failure& failure, const QString& module, const QString& procedure) {
                       QCOMPARE(module, QStringLiteral("frmMainMorv"));
                       QCOMPARE(procedure, QStringLiteral("CheckEingabe"));
                       reports.append(failure.number());
                   });

    QVERIFY(!answer);
    QVERIFY2(peakMemoryBytes() - memoryBefore < boundedMemoryBytes,
             qPrintable(QStringLiteral("%1 MB more memory")
                            .arg((peakMemoryBytes() - memoryBefore) / (1024 * 1024))));
    QCOMPARE(reports, reportNumber ? QList<int>{reportNumber} : QList<int>());
    if (text.isEmpty()) {
        QVERIFY(interaction.messages.isEmpty());
    } else {
        QCOMPARE(interaction.messages.size(), 1);
        QCOMPARE(interaction.messages.first().title, QStringLiteral("Nicht möglich"));
        QCOMPARE(interaction.messages.first().text, text);
    }
}

QTEST_GUILESS_MAIN(TestHostileInputCheck)
#include "tst_HostileInputCheck.moc"
