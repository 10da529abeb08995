/*
 * Checks how an ErrorReporter turns five set items into a message for the user and an entry in an
 * error file. The tests wire a reporter to a recording interaction and a fixed clock, fill it,
 * call report() and then read back the recorded message and the file. Secrets have to be set
 * before report(), and must show up in neither output. The fixed texts for version, module and
 * procedure have to survive the masking, even where a password happens to occur inside them. A
 * file that cannot be written must not cost the user the message.
 */
#include "ConnectString.h"
#include "ErrorReporter.h"
#include "FixedClock.h"
#include "RecordingInteraction.h"
#include "TestDatabase.h"

#include <QTemporaryDir>
#include <QTest>

using namespace morv;
using morv::test::FixedClock;
using morv::test::RecordingInteraction;

namespace {

// The last three texts are the same for every test, so the expected strings can spell them out;
// just the number and the description vary.
void fill(ErrorReporter& reporter, qint32 number, const QString& description)
{
    reporter.setNumber(number);
    reporter.setDescription(description);
    reporter.setVersionText(QStringLiteral("MorvToOrb Verison (1.0.3)"));
    reporter.setModuleName(QStringLiteral("frmMainMorv"));
    reporter.setProcedureName(QStringLiteral("cmdConvert_Click"));
}

} // namespace

class tst_ErrorReporter : public QObject {
    Q_OBJECT

private slots:
    void reportShowsAndAppendsAllFiveItems();
    void secretsReachNeitherMessageNorFile();
    void fixedTextsAreShownWhole_data();
    void fixedTextsAreShownWhole();
    void unwritableFileStillShowsTheMessage();
};

// Two reports go through one reporter, which shows that the second is appended to the file and
// does not replace the first.
void tst_ErrorReporter::reportShowsAndAppendsAllFiveItems()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QString::fromLatin1(ErrorReporter::fileName));
    RecordingInteraction interaction;
    FixedClock clock;
    // The interaction and the clock are declared before the reporter, so they are destroyed after
    // it. The reporter keeps working with this same clock object, because the clock.set() further
    // down changes the time of the second entry.
    ErrorReporter reporter(interaction, clock);
    reporter.setErrorFile(path);

    fill(reporter, -2147217900, QStringLiteral("Zeile in Adress nicht gespeichert 120"));
    reporter.report();
    // Moving the clock gives the two entries different time stamps. The first carries the clock's
    // starting time, expected below as 03.03.2003 14:05:00, the second 04.03.2003 08:00:00.
    clock.set(QDateTime(QDate(2003, 3, 4), QTime(8, 0, 0)));
    fill(reporter, 3704, QStringLiteral("Keine Verbindung zu Server \"Werkstatt01\""));
    reporter.report();

    QCOMPARE(interaction.messages.size(), 2);
    const RecordingInteraction::Message& first = interaction.messages.first();
    QCOMPARE(first.icon, MessageIcon::Error);
    for (const QString& item :
         {QStringLiteral("-2147217900"), QStringLiteral("Zeile in Adress nicht gespeichert 120"),
          QStringLiteral("MorvToOrb Verison (1.0.3)"), QStringLiteral("frmMainMorv"),
          QStringLiteral("cmdConvert_Click")})
        QVERIFY2(first.text.contains(item), qPrintable(first.text));

    // One search over the whole file covers both reports, so items of the first must still be
    // there after the second was written.
    const QString file = QString::fromUtf8(test::readFile(path));
    for (const QString& item :
         {QStringLiteral("03.03.2003 14:05:00"), QStringLiteral("-2147217900"),
          QStringLiteral("Zeile in Adress nicht gespeichert 120"),
          QStringLiteral("MorvToOrb Verison (1.0.3)"), QStringLiteral("frmMainMorv"),
          QStringLiteral("cmdConvert_Click"), QStringLiteral("04.03.2003 08:00:00"),
          QStringLiteral("3704"), QStringLiteral("Werkstatt01")})
        QVERIFY2(file.contains(item), qPrintable(file));
    // The older entry has to come first. indexOf gives -1 for a missing text, which would also
    // pass as smaller, but the loop above has already made sure that both numbers are present.
    QVERIFY(file.indexOf(QLatin1String("-2147217900")) < file.indexOf(QLatin1String("3704")));
}

void tst_ErrorReporter::secretsReachNeitherMessageNorFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("errors.txt"));
    RecordingInteraction interaction;
    FixedClock clock;
    ErrorReporter reporter(interaction, clock);
    reporter.setErrorFile(path);
    // The list also holds a null string. The checks for "Login failed" below show that such an
    // entry leaves the rest of the description readable.
    reporter.setSecrets({QStringLiteral("Sommerwiese"), QString()});

    // The password stands here twice, once as the value of PWD and once bare in the sentence.
    // Masking just the connect string entry would leave the second one visible.
    fill(reporter, 3704, QStringLiteral("Login failed: PWD=Sommerwiese; Sommerwiese rejected"));
    reporter.report();

    QCOMPARE(interaction.messages.size(), 1);
    const QString message = interaction.messages.first().text;
    const QString file = QString::fromUtf8(test::readFile(path));
    QVERIFY2(message.contains(QLatin1String("Login failed")), qPrintable(message));
    QVERIFY2(!message.contains(QLatin1String("Sommerwiese")), qPrintable(message));
    QVERIFY2(file.contains(QLatin1String("Login failed")), qPrintable(file));
    QVERIFY2(!file.contains(QLatin1String("Sommerwiese")), qPrintable(file));
}

// The rows set the limits of the masking. A short password is replaced where it is the value of a
// password entry, but not where the same characters occur elsewhere. In the first row "(0)" stays
// while "PWD=0" becomes "PWD=***". A long one is replaced in running text as well.
void tst_ErrorReporter::fixedTextsAreShownWhole_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("shown");

    // Each password stands in the version, the module or the procedure name.
    QTest::newRow("one character") << "0"
                                   << "Login failed (0) for PWD=0;"
                                   << "Login failed (0) for PWD=***;";
    // "on" is also part of "online" in the description and of "Verison" in the version text; both
    // must stay as they are.
    QTest::newRow("two characters") << "on"
                                    << "Verbindung online abgelehnt, Password=on"
                                    << "Verbindung online abgelehnt, Password=***";
    // This password is the beginning of the procedure name cmdConvert_Click. It is masked in the
    // description, yet the procedure line must still show the name in full.
    QTest::newRow("twelve characters") << "cmdConvert_C"
                                       << "Login mit cmdConvert_C abgelehnt"
                                       << "Login mit *** abgelehnt";
}

void tst_ErrorReporter::fixedTextsAreShownWhole()
{
    QFETCH(QString, password);
    QFETCH(QString, description);
    QFETCH(QString, shown);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("errors.txt"));
    RecordingInteraction interaction;
    FixedClock clock;
    ErrorReporter reporter(interaction, clock);
    reporter.setErrorFile(path);
    // The secrets come from parsing a connect string, so the test covers the passwords as
    // ConnectString hands them over, not a list made by hand.
    reporter.setSecrets(ConnectString(QStringLiteral("Server=s;PWD=%1;").arg(password)).secrets());

    fill(reporter, 3704, description);
    reporter.report();

    // The complete text is compared, not parts of it, so a mask in any of the fixed lines or in
    // the labels makes the test fail.
    const QString expected = QStringLiteral("Fehlernummer: 3704\nBeschreibung: ") + shown +
                             QStringLiteral("\nVersion: MorvToOrb Verison (1.0.3)\n"
                                            "Modul: frmMainMorv\nProzedur: cmdConvert_Click");
    QCOMPARE(interaction.messages.size(), 1);
    QCOMPARE(interaction.messages.first().text, expected);
    // The file holds the same text as the message but with CR LF line ends. replace() changes its
    // string in place, hence the copy of the constant.
    QVERIFY2(QString::fromUtf8(test::readFile(path))
                 .contains(QString(expected).replace(u'\n', QStringLiteral("\r\n"))),
             qPrintable(QString::fromUtf8(test::readFile(path))));
}

void tst_ErrorReporter::unwritableFileStillShowsTheMessage()
{
    QTemporaryDir folder;
    RecordingInteraction interaction;
    FixedClock clock;
    ErrorReporter reporter(interaction, clock);
    reporter.setErrorFile(folder.path()); // a folder cannot be appended to

    fill(reporter, 75, QStringLiteral("Datei nicht lesbar"));
    reporter.report();

    QCOMPARE(interaction.messages.size(), 1);
    QVERIFY(interaction.messages.first().text.contains(QLatin1String("Datei nicht lesbar")));
}

QTEST_GUILESS_MAIN(tst_ErrorReporter)
#include "tst_ErrorReporter.moc"
