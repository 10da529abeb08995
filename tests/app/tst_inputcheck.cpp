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
    void savedForm_data();
    void savedForm();
    void adviceInTheSystemsTerms_data();
    void adviceInTheSystemsTerms();
    void takenAsWindows1252_data();
    void takenAsWindows1252();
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

    // A DebiFzg of 3 fields would be refused if it were read.
    QTest::newRow("14 fields, DebiFzg not read")
        << "3"
        << "addr"
        << "fzg" << joinLines({fieldsLine(14)}) << joinLines({fieldsLine(3)}) << false << refused
        << addressFormat << false << 3;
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
    // A workshop's customers without vehicles: the run converts the addresses alone.
    QTest::newRow("empty DebiFzg") << "3"
                                   << "addr"
                                   << "fzg" << goodAddresses << none << true << ""
                                   << "" << false << 3;
    QTest::newRow("DebiFzg of a DOS end-of-file mark only")
        << "3"
        << "addr"
        << "fzg" << goodAddresses << QByteArray("\x1A") << true << ""
        << "" << false << 3;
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

// Files that went through an editor or a copy tool: saved as UTF-8 or UTF-16, with LF line
// ends, or with German letters in both the DOS and the Windows form. The check's own text
// first; what it found follows it in the window's message.
void TestInputCheck::savedForm_data()
{
    QTest::addColumn<QByteArray>("addresses");
    QTest::addColumn<QByteArray>("vehicles");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("warning");

    const QString addressFormat = QStringLiteral("Falsches Dateiformat von DebiAddr !");
    const QString vehicleFormat = QStringLiteral("Falsches Dateiformat von DebiFzg !");
    const auto line = [](const char* text) { return fieldsLine(15, QString::fromLatin1(text)); };
    const QByteArray utf8Town =
        fieldsLine(15, QStringLiteral("Göttingen")).replace("G\xF6ttingen", "G\xC3\xB6ttingen");

    QTest::newRow("UTF-8") << joinLines({line("Hamburg"), utf8Town}) << goodVehicles
                           << addressFormat
                           << "DebiAddr {addr}: Die Datei ist als UTF-8 gespeichert (zuerst in "
                              "Zeile 2: \"ö\")"
                           << "";
    QTest::newRow("UTF-8 with byte order mark")
        << goodAddresses << "\xEF\xBB\xBF" + goodVehicles << vehicleFormat
        << "DebiFzg {fzg}: Die Datei ist als UTF-8 mit Byte-Order-Mark gespeichert"
        << "";
    QByteArray utf16("\xFF\xFE");
    for (const char c : goodAddresses)
        utf16 += QByteArray(1, c) + '\0';
    QTest::newRow("UTF-16")
        << utf16 << goodVehicles << addressFormat
        << "DebiAddr {addr}: Die Datei ist als UTF-16 mit Byte-Order-Mark gespeichert, das alte "
           "System schreibt den DOS-/Windows-Zeichensatz. Bitte die Exportdatei unverändert aus "
           "dem alten System nehmen oder in den Windows-Zeichensatz (Windows-1252, \"ANSI\") "
           "umwandeln, " +
               windowsCharsetAdvice(QStringLiteral("UTF-16"))
        << "";
    QTest::newRow("LF line ends") << line("a") + '\n' + line("b") + '\n' + line("c") + '\n'
                                  << goodVehicles << addressFormat
                                  << "DebiAddr {addr}: Zeilenenden nur LF"
                                  << "";
    // One line that passes the count: its last field would end in the LF.
    QTest::newRow("one line ended by LF") << goodAddresses << fieldsLine(6) + '\n'
                                          << vehicleFormat << "DebiFzg {fzg}: Zeilenenden nur LF"
                                          << "";
    QTest::newRow("LF and UTF-8 told at once")
        << line("a") + '\n' + utf8Town + '\n'
        << goodVehicles << addressFormat
        << "DebiAddr {addr}: Zeilenenden nur LF (wie unter Linux oder macOS gespeichert); das "
           "alte System beendet jede Zeile mit CR oder CR LF, so wird die ganze Datei als Zeile "
           "1 gelesen. Bitte die Exportdatei unverändert aus dem alten System nehmen oder die "
           "Zeilenenden in CR LF umwandeln, {LF advice}\nDebiAddr {addr}: Die Datei ist als UTF-8 "
           "gespeichert (zuerst in Zeile 2"
        << "";

    // Causes a person can mend at once: a spreadsheet's semicolons, the files swapped.
    const QString semicolons = QStringLiteral(
        ": die Felder sind mit Semikolon getrennt, wohl aus einer Tabellenkalkulation "
        "gespeichert; das alte System schreibt jedes Feld in Anführungszeichen, mit Komma "
        "getrennt. Bitte die Exportdatei unverändert aus dem alten System nehmen.");
    QTest::newRow("semicolons between quoted fields")
        << joinLines({fieldsLine(15).replace("\",\"", "\";\"")}) << goodVehicles << addressFormat
        << "DebiAddr {addr}: Zeile 1 hat nur ein Feld statt 15" + semicolons << "";
    QTest::newRow("semicolons between bare fields")
        << goodAddresses << joinLines({"4711;HH-AB 123;VW Golf;rot;WVWZZZ1JZ3W000001;15031998"})
        << vehicleFormat << "DebiFzg {fzg}: Zeile 1 hat nur ein Feld statt 6" + semicolons << "";
    QTest::newRow("a vehicle line in DebiAddr")
        << goodVehicles << goodVehicles << addressFormat
        << "DebiAddr {addr}: Zeile 1 hat 6 Felder statt 15, so viele wie eine Zeile von DebiFzg: "
           "DebiAddr und DebiFzg vertauscht?"
        << "";
    QTest::newRow("an address line in DebiFzg")
        << goodAddresses << goodAddresses << vehicleFormat
        << "DebiFzg {fzg}: Zeile 1 hat 15 Felder statt 6, so viele wie eine Zeile von DebiAddr: "
           "DebiAddr und DebiFzg vertauscht?"
        << "";

    // Quotes, dashes and the euro sign of UTF-8: characters a file of the old system holds.
    QTest::newRow("UTF-8 quotes and euro sign")
        << joinLines({line("Hamburg"), line("\xE2\x80\x9E"
                                            "Auto\xE2\x80\x9C \xE2\x82\xAC 5")})
        << goodVehicles << addressFormat
        << "DebiAddr {addr}: Die Datei ist als UTF-8 gespeichert (zuerst in Zeile 2: \"„\")"
        << "";
    QTest::newRow("UTF-8 box drawing of code page 850")
        << goodAddresses
        << joinLines(
               {fieldsLine(6), fieldsLine(6, QStringLiteral("X")).replace("X", "\xE2\x96\x91")})
        << vehicleFormat
        << "DebiFzg {fzg}: Die Datei ist als UTF-8 gespeichert (zuerst in Zeile 2: \"░\")"
        << "";

    // Windows-1252 that is valid UTF-8 by chance: Ä, Ö, Ü and ß followed by a sign would be
    // letters of other scripts.
    QTest::newRow("Windows-1252, ß and apostrophe")
        << joinLines({line("Vo\xDF\x92 Autohaus")}) << goodVehicles << ""
        << ""
        << "";
    QTest::newRow("Windows-1252, capitals and signs")
        << joinLines({line("\xC4\x96"), line("\xD6\xB0"), line("\xDC\x80"), line("\xDF\x93"),
                      line("\xC4\xA7")})
        << goodVehicles << ""
        << ""
        << "";
    // Both in one file: UTF-8 all the same, where a person can say otherwise.
    QTest::newRow("a pair of other script, then UTF-8")
        << joinLines({line("Vo\xDF\x92"), line("a"), utf8Town}) << goodVehicles << addressFormat
        << "DebiAddr {addr}: Die Datei ist als UTF-8 gespeichert (zuerst in Zeile 3: \"ö\")"
        << "";

    // What the old system writes passes, an LF inside a field included.
    QTest::newRow("LF inside a field")
        << joinLines({line("Hauptstr.\n1"), line("b")}) << goodVehicles << ""
        << ""
        << "";
    QTest::newRow("DOS letters, no valid UTF-8")
        << joinLines({line("M\x81ller"), line("Stra\xE1\x81"), line("B\x84\x94")}) << goodVehicles
        << ""
        << ""
        << "";
    QTest::newRow("Windows letters") << joinLines({line("M\xFCller"), line("Stra\xDF"
                                                                           "e")})
                                     << goodVehicles << ""
                                     << ""
                                     << "";
    QTest::newRow("Windows letters and a byte the fix-up reads")
        << joinLines({line("Hamburg"), line("J\xE1n"), line("M\xFCller")}) << goodVehicles << ""
        << ""
        << "DebiAddr {addr}: Zeile 2 enthält das Byte 0xE1, das wie im DOS-Zeichensatz als "
           "\"ß\" gelesen wird; die Datei schreibt Umlaute aber auch im Windows-Zeichensatz "
           "(zuerst in Zeile 3), in dem 0xE1 \"á\" ist. Bitte prüfen, ob die Zeichen richtig "
           "übernommen werden.";
}

void TestInputCheck::savedForm()
{
    QFETCH(QByteArray, addresses);
    QFETCH(QByteArray, vehicles);
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QFETCH(QString, warning);

    QTemporaryDir dir;
    const QDir folder(dir.path());
    const InputValues input{QStringLiteral("3"), folder.filePath(QStringLiteral("addr")),
                            folder.filePath(QStringLiteral("fzg"))};
    writeFile(input.addressPath, addresses);
    writeFile(input.vehiclePath, vehicles);
    const auto filled = [&input](QString expected) {
        return expected.replace(QLatin1String("{LF advice}"), lineEndAdvice(input.addressPath))
            .replace(QLatin1String("{addr}"), QDir::toNativeSeparators(input.addressPath))
            .replace(QLatin1String("{fzg}"), QDir::toNativeSeparators(input.vehiclePath));
    };

    for (const ReasonsShown shown : {ReasonsShown::Apart, ReasonsShown::InMessage}) {
        RecordingInteraction interaction;
        InputFindings findings;
        qint32 selected = 0;
        const bool result = checkInput(
            input, selected, interaction,
            [](const Failure& failure, const QString&, const QString&) {
                QFAIL(qPrintable(failure.description()));
            },
            &findings, shown);
        QCOMPARE(result, text.isEmpty());
        QCOMPARE(findings.warnings.join(u'\n'), filled(warning));
        if (text.isEmpty()) {
            QVERIFY(interaction.messages.isEmpty());
            QVERIFY(findings.reasons.isEmpty());
            continue;
        }
        const QString reasons = findings.reasons.join(u'\n');
        QVERIFY2(reasons.startsWith(filled(reason)), qPrintable(reasons));
        QCOMPARE(findings.refusedAsUtf8, reason.contains(QLatin1String("als UTF-8 gespeichert (")));
        QCOMPARE(interaction.messages.size(), 1);
        QCOMPARE(interaction.messages.first().title, QStringLiteral("Nicht möglich"));
        QCOMPARE(interaction.messages.first().text,
                 shown == ReasonsShown::Apart ? text : text + QStringLiteral("\n\n") + reasons);
    }
}

// The person's word: a file that reads as UTF-8 is taken as Windows-1252, with a warning that
// says what its first such character becomes. A byte order mark is no chance reading and
// stays refused.
void TestInputCheck::takenAsWindows1252_data()
{
    QTest::addColumn<QByteArray>("addresses");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("warning");

    const QByteArray utf8Town =
        fieldsLine(15, QStringLiteral("Göttingen")).replace("G\xF6ttingen", "G\xC3\xB6ttingen");
    QTest::newRow("UTF-8") << joinLines({fieldsLine(15), utf8Town}) << true
                           << "DebiAddr {addr}: Die Datei sieht wie UTF-8 aus (zuerst in Zeile 2: "
                              "\"ö\"), wird aber wie verlangt als Windows-1252 gelesen; dort ist "
                              "es \"Ã¶\".";
    QTest::newRow("Windows-1252") << joinLines({fieldsLine(15, QStringLiteral("Voß"))}) << true
                                  << "";
    QTest::newRow("byte order mark") << "\xEF\xBB\xBF" + goodAddresses << false << "";
}

void TestInputCheck::takenAsWindows1252()
{
    QFETCH(QByteArray, addresses);
    QFETCH(bool, accepted);
    QFETCH(QString, warning);

    QTemporaryDir dir;
    const QDir folder(dir.path());
    InputValues input{QStringLiteral("3"), folder.filePath(QStringLiteral("addr")),
                      folder.filePath(QStringLiteral("fzg"))};
    input.takeAsWindows1252 = true;
    writeFile(input.addressPath, addresses);
    writeFile(input.vehiclePath, goodVehicles);
    RecordingInteraction interaction;
    InputFindings findings;
    qint32 selected = 0;
    QCOMPARE(checkInput(
                 input, selected, interaction,
                 [](const Failure& failure, const QString&, const QString&) {
                     QFAIL(qPrintable(failure.description()));
                 },
                 &findings),
             accepted);
    QCOMPARE(findings.warnings.join(u'\n'),
             QString(warning).replace(QLatin1String("{addr}"),
                                      QDir::toNativeSeparators(input.addressPath)));
    QVERIFY(!findings.refusedAsUtf8);
}

// What mends the file, in the terms of the system the program runs on: Windows has no
// unix2dos and no iconv, elsewhere there is no PowerShell and no Notepad.
void TestInputCheck::adviceInTheSystemsTerms_data()
{
    QTest::addColumn<QString>("advice");
    QTest::addColumn<QString>("expected");
#ifdef Q_OS_WIN
    // A quote in the path is doubled within PowerShell's quotes.
    QTest::newRow("LF line ends")
        << lineEndAdvice(QStringLiteral("C:/Export/Debi'Addr"))
        << "z. B. in der Eingabeaufforderung mit: powershell -NoProfile -Command \"$e = "
           "[Text.Encoding]::GetEncoding(28591); $f = 'C:\\Export\\Debi''Addr'; "
           "[IO.File]::WriteAllText($f, ([IO.File]::ReadAllText($f, $e) -replace '\\r?\\n', "
           "([string][char]13 + [char]10)), $e)\"";
    QTest::newRow("UTF-8") << windowsCharsetAdvice(QStringLiteral("UTF-8"))
                           << "z. B. im Editor (Notepad) mit \"Datei > Speichern unter …\", "
                              "Codierung: ANSI.";
#else
    QTest::newRow("LF line ends") << lineEndAdvice(QStringLiteral("/srv/export/DebiAddr"))
                                  << "z. B. mit unix2dos.";
    QTest::newRow("UTF-8") << windowsCharsetAdvice(QStringLiteral("UTF-8"))
                           << "z. B. mit iconv -f UTF-8 -t WINDOWS-1252.";
#endif
}

void TestInputCheck::adviceInTheSystemsTerms()
{
    QFETCH(QString, advice);
    QFETCH(QString, expected);
    QCOMPARE(advice, expected);
}

QTEST_GUILESS_MAIN(TestInputCheck)
#include "tst_inputcheck.moc"
