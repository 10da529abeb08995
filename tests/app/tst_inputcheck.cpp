#include "ExportFixture.h"
#include "Failure.h"
#include "InputCheck.h"
#include "RecordingInteraction.h"
#include "TestDatabase.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace morv;
using namespace morv::test;

namespace {

QByteArray fieldsLine(int count, const QString& text = QStringLiteral("feld"))
{
    QStringList fields;
    for (int i = 0; i < count; ++i)
        fields.append(text);
    return exportLine(fields);
}

const QByteArray goodAddresses = joinLines({fieldsLine(15)});
const QByteArray goodVehicles = joinLines({fieldsLine(6)});

} // namespace

class TestInputCheck : public QObject {
    Q_OBJECT

private slots:
    void check_data();
    void check();
};

// Paths name files in the test folder: "addr" and "fzg" hold the row's contents, "hidden" is
// a hidden file with good addresses, "folder" a folder, "missing" no file at all.
void TestInputCheck::check_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("addressPath");
    QTest::addColumn<QString>("vehiclePath");
    QTest::addColumn<QByteArray>("addresses");
    QTest::addColumn<QByteArray>("vehicles");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reported");
    QTest::addColumn<int>("companyId");

    const QString info = QStringLiteral("Info");
    const QString missing = QStringLiteral("Fehlende oder falsche Angaben, bitte prüfen !");
    const QString refused = QStringLiteral("Nicht möglich");
    const QString addressFormat = QStringLiteral("Falsches Dateiformat von DebiAddr !");
    const QString vehicleFormat = QStringLiteral("Falsches Dateiformat von DebiFzg !");
    const QByteArray none;

    QTest::newRow("15 and 6 fields") << "3"
                                     << "addr"
                                     << "fzg" << goodAddresses << goodVehicles << true << ""
                                     << "" << false << 3;
    QTest::newRow("company with blanks and sign")
        << " -7 "
        << "addr"
        << "fzg" << goodAddresses << goodVehicles << true << ""
        << "" << false << -7;
    QTest::newRow("later lines with commas")
        << "3"
        << "addr"
        << "fzg" << joinLines({fieldsLine(15), fieldsLine(15, QStringLiteral("a,b\",\"c"))})
        << joinLines({fieldsLine(6), fieldsLine(6, QStringLiteral("a\",\"b"))}) << true << ""
        << "" << false << 3;
    QTest::newRow("first line without line end")
        << "3"
        << "addr"
        << "fzg" << fieldsLine(15) << fieldsLine(6) << true << ""
        << "" << false << 3;

    QTest::newRow("no company") << ""
                                << "addr"
                                << "fzg" << goodAddresses << goodVehicles << false << info
                                << missing << false << 0;
    QTest::newRow("address path empty, company kept")
        << "3"
        << ""
        << "fzg" << goodAddresses << goodVehicles << false << info << missing << false << 3;
    QTest::newRow("vehicle file missing")
        << "3"
        << "addr"
        << "missing" << goodAddresses << goodVehicles << false << info << missing << false << 3;
    QTest::newRow("folder") << "3"
                            << "folder"
                            << "fzg" << goodAddresses << goodVehicles << false << info << missing
                            << false << 3;
    QTest::newRow("hidden file") << "3"
                                 << "hidden"
                                 << "fzg" << goodAddresses << goodVehicles << false << info
                                 << missing << false << 3;
    QTest::newRow("missing input hides the format checks")
        << ""
        << "addr"
        << "fzg" << joinLines({fieldsLine(14)}) << goodVehicles << false << info << missing << false
        << 0;

    // An empty DebiFzg would be reported if it were read.
    QTest::newRow("14 fields, DebiFzg not read") << "3"
                                                 << "addr"
                                                 << "fzg" << joinLines({fieldsLine(14)}) << none
                                                 << false << refused << addressFormat << false << 3;
    QTest::newRow("5 vehicle fields") << "3"
                                      << "addr"
                                      << "fzg" << goodAddresses << joinLines({fieldsLine(5)})
                                      << false << refused << vehicleFormat << false << 3;
    QTest::newRow("paths swapped") << "3"
                                   << "fzg"
                                   << "addr" << goodAddresses << goodVehicles << false << refused
                                   << addressFormat << false << 3;
    QTest::newRow("empty first line") << "3"
                                      << "addr"
                                      << "fzg" << QByteArray("\r\n") << goodVehicles << false
                                      << refused << addressFormat << false << 3;

    QTest::newRow("empty DebiAddr") << "3"
                                    << "addr"
                                    << "fzg" << none << goodVehicles << false << ""
                                    << "" << true << 3;
    QTest::newRow("empty DebiFzg") << "3"
                                   << "addr"
                                   << "fzg" << goodAddresses << none << false << ""
                                   << "" << true << 3;
    QTest::newRow("company not a number") << "Nord"
                                          << "addr"
                                          << "fzg" << goodAddresses << goodVehicles << false << ""
                                          << "" << true << 0;
    QTest::newRow("company with decimals") << "7.5"
                                           << "addr"
                                           << "fzg" << goodAddresses << goodVehicles << false << ""
                                           << "" << true << 0;
    QTest::newRow("company beyond 32 bits") << "2147483648"
                                            << "addr"
                                            << "fzg" << goodAddresses << goodVehicles << false << ""
                                            << "" << true << 0;
    QTest::newRow("separator beyond position 32767")
        << "3"
        << "addr"
        << "fzg" << exportLine({QString(32800, u'x')}) + "," + fieldsLine(14) << goodVehicles
        << false << ""
        << "" << true << 3;
}

void TestInputCheck::check()
{
    QFETCH(QString, company);
    QFETCH(QString, addressPath);
    QFETCH(QString, vehiclePath);
    QFETCH(QByteArray, addresses);
    QFETCH(QByteArray, vehicles);
    QFETCH(bool, answer);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, reported);
    QFETCH(int, companyId);

    QTemporaryDir dir;
    const QDir folder(dir.path());
    writeFile(folder.filePath(QStringLiteral("addr")), addresses);
    writeFile(folder.filePath(QStringLiteral("fzg")), vehicles);
    writeFile(folder.filePath(QStringLiteral(".hidden")), goodAddresses);
    QVERIFY(folder.mkdir(QStringLiteral("folder")));
    const auto path = [&](const QString& name) {
        if (name.isEmpty())
            return QString();
        return folder.filePath(name == QLatin1String("hidden") ? QStringLiteral(".hidden") : name);
    };

    RecordingInteraction interaction;
    QStringList reports;
    qint32 selected = 0;
    const bool result =
        checkInput({company, path(addressPath), path(vehiclePath)}, selected, interaction,
                   [&](const Failure&, const QString& module, const QString& procedure) {
                       reports.append(module + u'/' + procedure);
                   });

    QCOMPARE(result, answer);
    QCOMPARE(selected, companyId);
    if (title.isEmpty()) {
        QVERIFY(interaction.messages.isEmpty());
    } else {
        QCOMPARE(interaction.messages.size(), 1);
        QCOMPARE(interaction.messages.first().title, title);
        QCOMPARE(interaction.messages.first().text, text);
        QCOMPARE(interaction.messages.first().icon, MessageIcon::Information);
    }
    QCOMPARE(reports,
             reported ? QStringList{QStringLiteral("frmMainMorv/CheckEingabe")} : QStringList());
}

QTEST_GUILESS_MAIN(TestInputCheck)
#include "tst_inputcheck.moc"
