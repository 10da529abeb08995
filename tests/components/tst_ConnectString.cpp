#include "ConnectString.h"

#include <QTest>

using morv::ConnectString;

class tst_ConnectString : public QObject {
    Q_OBJECT

private slots:
    void entry_data();
    void entry();
    void withEntry_data();
    void withEntry();
    void redactedHidesEveryPassword_data();
    void redactedHidesEveryPassword();
    void describeTargetNamesServerAndDatabase();
    void withoutSecretsRemovesEveryOccurrence();
    void withoutSecretsByLength_data();
    void withoutSecretsByLength();
};

void tst_ConnectString::entry_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    const QString sqlite = QStringLiteral("Provider=SQLite;Server=(local);Database=orb.db;");
    QTest::newRow("as written") << sqlite << "Database"
                                << "orb.db";
    QTest::newRow("name asked in capitals") << sqlite << "SERVER"
                                            << "(local)";
    QTest::newRow("name stored in lower case") << "server=WS1;database=Kasse;"
                                               << "Database"
                                               << "Kasse";
    QTest::newRow("value keeps its case") << "Server=Werkstatt01;"
                                          << "server"
                                          << "Werkstatt01";
    QTest::newRow("last entry without ;") << "Server=a;Database=Betrieb"
                                          << "Database"
                                          << "Betrieb";
    QTest::newRow("empty value") << "Server=;Database=x;"
                                 << "Server"
                                 << "";
    QTest::newRow("first of two") << "Server=a;Server=b;"
                                  << "Server"
                                  << "a";
    QTest::newRow("blanks around the name") << " Database =x;"
                                            << "Database"
                                            << "x";
    QTest::newRow("= inside the value") << "Extra=a=b;Server=s;"
                                        << "Extra"
                                        << "a=b";
    QTest::newRow("braced value holding ;") << "Driver={SQL Server};PWD={ab;cd};Server=s;"
                                            << "PWD"
                                            << "ab;cd";
    QTest::newRow("braced value holding }}") << "PWD={a}}b;c};Server=s;"
                                             << "PWD"
                                             << "a}b;c";
    QTest::newRow("entry after braced value") << "PWD={ab;cd};Server=s;"
                                              << "Server"
                                              << "s";
    QTest::newRow("braced driver name") << "Driver={ODBC Driver 18 for SQL Server};Server=s;"
                                        << "driver"
                                        << "ODBC Driver 18 for SQL Server";
    QTest::newRow("absent") << sqlite << "UID" << QString();
}

void tst_ConnectString::entry()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    const QString value = ConnectString(text).entry(name);
    QCOMPARE(value, expected);
    QCOMPARE(value.isNull(), expected.isNull());
}

void tst_ConnectString::withEntry_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the value alone") << "Provider=SQLite;Server=(local);database=orb.db;"
                                     << "/srv/orb.db"
                                     << "Provider=SQLite;Server=(local);database=/srv/orb.db;";
    QTest::newRow("last entry without ;") << "Server=a;Database=orb.db"
                                          << "/srv/orb.db"
                                          << "Server=a;Database=/srv/orb.db";
    QTest::newRow("a braced value") << "Database={a;b.db};Server=s;"
                                    << "/srv/x.db"
                                    << "Database=/srv/x.db;Server=s;";
    QTest::newRow("a value that needs braces") << "Database=x;Server=s;"
                                               << "/srv/a;b}.db"
                                               << "Database={/srv/a;b}}.db};Server=s;";
    QTest::newRow("none to replace") << "Server=s;"
                                     << "/srv/x.db"
                                     << "Server=s;";
}

void tst_ConnectString::withEntry()
{
    QFETCH(QString, text);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    const QString changed = ConnectString(text).withEntry(QStringLiteral("Database"), value);
    QCOMPARE(changed, expected);
    if (changed != text)
        QCOMPARE(ConnectString(changed).entry(QStringLiteral("Database")), value);
}

void tst_ConnectString::redactedHidesEveryPassword_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("redacted");
    QTest::addColumn<QStringList>("secrets");

    QTest::newRow("ODBC PWD")
        << "Driver={SQL Server};Server=Werkstatt01;Database=Betrieb;UID=sa;PWD=Sommerwiese;"
        << "Driver={SQL Server};Server=Werkstatt01;Database=Betrieb;UID=sa;PWD=***;"
        << QStringList{"Sommerwiese"};
    QTest::newRow("Password in any case, two of them")
        << "Provider=SQLite;password=Sommerwiese;Database=orb.db;PASSWORD=Herbst"
        << "Provider=SQLite;password=***;Database=orb.db;PASSWORD=***"
        << QStringList{"Sommerwiese", "Herbst"};
    QTest::newRow("braced password holding ; and }")
        << "Server=s;PWD={Som;mer}}wiese};Database=d;"
        << "Server=s;PWD=***;Database=d;"
        << QStringList{"Som;mer}wiese", "{Som;mer}}wiese}", "Som;mer}}wiese"};
    QTest::newRow("empty password") << "Server=s;PWD=;"
                                    << "Server=s;PWD=;" << QStringList();
    QTest::newRow("no password") << "Provider=SQLite;Database=orb.db;"
                                 << "Provider=SQLite;Database=orb.db;" << QStringList();
}

void tst_ConnectString::redactedHidesEveryPassword()
{
    QFETCH(QString, text);
    QFETCH(QString, redacted);
    QFETCH(QStringList, secrets);

    const ConnectString cs(text);
    QCOMPARE(cs.redacted(), redacted);
    const QString cleaned = morv::withoutSecrets(text, cs.secrets());
    for (const QString& secret : secrets) {
        QVERIFY2(cs.secrets().contains(secret), qPrintable(secret));
        // Whatever form a driver echoes, cleaning it leaves no trace of the password.
        QVERIFY2(!cleaned.contains(secret), qPrintable(cleaned));
    }
}

void tst_ConnectString::describeTargetNamesServerAndDatabase()
{
    const ConnectString cs(
        QStringLiteral("Driver={SQL Server};database=Betrieb;SERVER=Werkstatt01;PWD=Sommerwiese;"));
    const QString target = cs.describeTarget();
    QVERIFY2(target.contains(QLatin1String("Werkstatt01")), qPrintable(target));
    QVERIFY2(target.contains(QLatin1String("Betrieb")), qPrintable(target));
    QVERIFY2(!target.contains(QLatin1String("Sommerwiese")), qPrintable(target));

    // A DSN connect string has no server entry; the DSN names the target instead.
    const QString dsn =
        ConnectString(QStringLiteral("DSN=OrbLive;Database=Betrieb;")).describeTarget();
    QVERIFY2(dsn.contains(QLatin1String("OrbLive")), qPrintable(dsn));
}

void tst_ConnectString::withoutSecretsRemovesEveryOccurrence()
{
    const QString cleaned = morv::withoutSecrets(
        QStringLiteral("login 'Sommerwiese' refused (Sommerwiese)"), {QString(), "Sommerwiese"});
    QVERIFY2(!cleaned.contains(QLatin1String("Sommerwiese")), qPrintable(cleaned));
    QVERIFY2(cleaned.startsWith(QLatin1String("login '")), qPrintable(cleaned));
}

void tst_ConnectString::withoutSecretsByLength_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cleaned");

    // A secret of a character or two is masked where a driver echoes it as a value, never in
    // the words and numbers around it.
    QTest::newRow("one character, echoed connect string")
        << "0"
        << "Fehler 0x80004005 (0) bei DRIVER={FreeTDS};SERVER=ws01;PWD=0;UID=orb"
        << "Fehler 0x80004005 (0) bei DRIVER={FreeTDS};SERVER=ws01;PWD=***;UID=orb";
    QTest::newRow("one character, quoted") << "0"
                                           << "Passwort '0' abgelehnt, Fehler 18456"
                                           << "Passwort '***' abgelehnt, Fehler 18456";
    QTest::newRow("two characters, Password entry with blanks")
        << "ab"
        << "Verbindung abgelehnt: Password = ab ;Server=s"
        << "Verbindung abgelehnt: Password = *** ;Server=s";
    QTest::newRow("two characters, braced") << "ab"
                                            << "Wert {ab} ungültig, abgebrochen"
                                            << "Wert {***} ungültig, abgebrochen";
    // A longer one wherever it stands.
    QTest::newRow("twelve characters, everywhere")
        << "Sommerwiese1"
        << "login 'Sommerwiese1' failed; Sommerwiese1 rejected (PWD=Sommerwiese1)"
        << "login '***' failed; *** rejected (PWD=***)";
    QTest::newRow("an entry with another value") << "Sommerwiese1"
                                                 << "echo: UID=orb;pwd=anders;Server=s"
                                                 << "echo: UID=orb;pwd=***;Server=s";
}

void tst_ConnectString::withoutSecretsByLength()
{
    QFETCH(QString, password);
    QFETCH(QString, text);
    QFETCH(QString, cleaned);
    const ConnectString cs(QStringLiteral("Server=s;Database=d;PWD=%1;").arg(password));

    QCOMPARE(morv::withoutSecrets(text, cs.secrets()), cleaned);
}

QTEST_GUILESS_MAIN(tst_ConnectString)
#include "tst_ConnectString.moc"
