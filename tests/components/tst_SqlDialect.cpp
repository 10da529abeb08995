/*
 * Checks the text functions that fit SQL written for SQL Server to the other databases, and those
 * that find the table a source text names. Nothing is executed: strings go in, and the result is
 * compared character by character, blanks and letter case included. SQLite gets TOP turned into
 * LIMIT and keeps the brackets, PostgreSQL loses the brackets as well, and SQL Server gets its
 * text back untouched. Each _data function supplies the rows for the test of the same name, which
 * runs once per row and shares no state with the others.
 */
#include "SqlDialect.h"

#include <QTest>

using morv::SqlDialect;

class tst_SqlDialect : public QObject {
    Q_OBJECT

private slots:
    void rewriteForSqlite_data();
    void rewriteForSqlite();
    void sqlServerGetsTheTextUnchanged_data();
    void sqlServerGetsTheTextUnchanged();
    void rewriteForPostgreSql_data();
    void rewriteForPostgreSql();
    void sourceTable_data();
    void sourceTable();
};

void tst_SqlDialect::rewriteForSqlite_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");

    QTest::newRow("TOP 1 *") << "SELECT TOP 1 * FROM Ansprechpartner"
                             << "SELECT * FROM Ansprechpartner LIMIT 1";
    // The blanks around TOP go with it, so one blank is left between SELECT and the column list.
    QTest::newRow("two blanks before TOP") << "SELECT  TOP 1 * FROM Kilometerstand"
                                           << "SELECT * FROM Kilometerstand LIMIT 1";
    // The head is written anew, so "select top 25" comes back as "SELECT" in capitals, while
    // "from" and "where" keep their case. The brackets may stay because SQLite accepts them around
    // names.
    QTest::newRow("lower case, brackets, WHERE")
        << "select top 25 [AdreAddrId] from [Adress] where [CreateBy] = 'K 1'"
        << "SELECT [AdreAddrId] from [Adress] where [CreateBy] = 'K 1' LIMIT 25";
    // SQLite wants LIMIT after ORDER BY, so the count has to go to the very end and not behind the
    // table name.
    QTest::newRow("ORDER BY stays before LIMIT")
        << "SELECT TOP 1 StafStaffID FROM Staff WHERE StafCompId = 3 ORDER BY StafStaffID"
        << "SELECT StafStaffID FROM Staff WHERE StafCompId = 3 ORDER BY StafStaffID LIMIT 1";
    // The semicolon and line break are removed first; otherwise LIMIT 2 would stand behind the end
    // of the statement.
    QTest::newRow("trailing ; and line break") << "SELECT TOP 2 * FROM Company;\r\n"
                                               << "SELECT * FROM Company LIMIT 2";
    QTest::newRow("TOP (n)") << "SELECT TOP (3) * FROM Company"
                             << "SELECT * FROM Company LIMIT 3";
    QTest::newRow("no TOP") << "SELECT * FROM Adress WHERE AdreAddrId = 5"
                            << "SELECT * FROM Adress WHERE AdreAddrId = 5";
    // The statement itself starts with "SELECT *"; the TOP in the quotes is data and must not be
    // touched.
    QTest::newRow("TOP only inside a literal")
        << "SELECT * FROM Fahrzeuge WHERE CreateBy = 'SELECT TOP 1 x'"
        << "SELECT * FROM Fahrzeuge WHERE CreateBy = 'SELECT TOP 1 x'";
    // TOP counts only as a whole word; TOPF is a column name.
    QTest::newRow("a column named TOPF") << "SELECT TOPF FROM t"
                                         << "SELECT TOPF FROM t";
}

void tst_SqlDialect::rewriteForSqlite()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QCOMPARE(morv::rewriteForDialect(sql, SqlDialect::Sqlite), expected);
}

void tst_SqlDialect::sqlServerGetsTheTextUnchanged_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("TOP") << "SELECT TOP 1 * FROM Ansprechpartner";
    QTest::newRow("two blanks") << "SELECT  TOP 1 * FROM Kilometerstand";
    // Brackets, lower case and the semicolon stay too: for this dialect not even harmless tidying
    // is done, so the input doubles as the expected text.
    QTest::newRow("brackets and ;") << "select top 5 [AdreAddrId] from [Adress];";
}

void tst_SqlDialect::sqlServerGetsTheTextUnchanged()
{
    QFETCH(QString, sql);
    QCOMPARE(morv::rewriteForDialect(sql, SqlDialect::SqlServer), sql);
}

void tst_SqlDialect::rewriteForPostgreSql_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");

    QTest::newRow("TOP 1 *") << "SELECT TOP 1 * FROM Ansprechpartner"
                             << "SELECT * FROM Ansprechpartner LIMIT 1";
    QTest::newRow("brackets go, TOP becomes LIMIT")
        << "select top 25 [AdreAddrId] from [Adress] where [CreateBy] = 'K 1'"
        << "SELECT AdreAddrId from Adress where CreateBy = 'K 1' LIMIT 25";
    QTest::newRow("insert with brackets") << "INSERT INTO [Banks] ([BankAddrID],[BankName]) "
                                             "VALUES (?,?)"
                                          << "INSERT INTO Banks (BankAddrID,BankName) VALUES (?,?)";
    // The doubled quote in O''B does not end the literal, so [2] behind it is kept just like [1],
    // while the brackets around the table name go.
    QTest::newRow("brackets inside a literal stay")
        << "SELECT * FROM [Fahrzeuge] WHERE CreateBy = '/[1]/O''B [2]/'"
        << "SELECT * FROM Fahrzeuge WHERE CreateBy = '/[1]/O''B [2]/'";
    // The names go out unquoted, and PostgreSQL folds such names to lower case.
    QTest::newRow("MAX over brackets") << "SELECT MAX([RecordID]) FROM [Adress]"
                                       << "SELECT MAX(RecordID) FROM Adress";
    QTest::newRow("savepoint unchanged") << "SAVEPOINT morvline"
                                         << "SAVEPOINT morvline";
}

void tst_SqlDialect::rewriteForPostgreSql()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QCOMPARE(morv::rewriteForDialect(sql, SqlDialect::PostgreSql), expected);
}

void tst_SqlDialect::sourceTable_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("bare");

    QTest::newRow("bare name") << "Company"
                               << "Company" << true;
    // Outer blanks and a matching pair of brackets are taken off, and the name still counts as
    // bare.
    QTest::newRow("bare name in brackets") << " [Company] "
                                           << "Company" << true;
    QTest::newRow("TOP 1 *") << "SELECT TOP 1 * FROM Ansprechpartner"
                             << "Ansprechpartner" << false;
    QTest::newRow("bracketed, lower case, WHERE")
        << "select AdreAddrId from [Adress] where AdreAddrId = 1"
        << "Adress" << false;
    // Line breaks and tabs separate words just as blanks do.
    QTest::newRow("FROM on the next line") << "SELECT *\nFROM\tKilometerstand"
                                           << "Kilometerstand" << false;
    // A bracket without its partner gives no table at all instead of a guessed "Company".
    QTest::newRow("unbalanced bracket") << "[Company"
                                        << "" << false;
    QTest::newRow("not a SELECT") << "DELETE FROM Adress"
                                  << "" << false;
    // Text that goes on after a semicolon is refused whole, so the name in front of it is not
    // returned either.
    QTest::newRow("two statements") << "Company; DROP TABLE Adress"
                                    << "" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
}

void tst_SqlDialect::sourceTable()
{
    QFETCH(QString, source);
    QFETCH(QString, table);
    QFETCH(bool, bare);
    // Both functions read the same text: a SELECT yields a table but is not bare, and a refused
    // text yields an empty name and is not bare.
    QCOMPARE(morv::sourceTable(source), table);
    QCOMPARE(morv::isBareTableName(source), bare);
}

QTEST_GUILESS_MAIN(tst_SqlDialect)
#include "tst_SqlDialect.moc"
