/*
 * Supplies a fixed table of inputs and expected results and converts nothing itself. Each row
 * pairs one ADO string with the complete ODBC string for three drivers, plus the login timeout,
 * which has no place in the string. The mapping test compares whole strings, so the order of
 * keywords and the closing semicolons count as much as the values. In the results the driver comes
 * first and the server second, the other settings follow in the order of the input, and whatever
 * the mapping adds stands at the end.
 */
#pragma once

// ADO connect strings as workshops' Orb PCs hold them, and the ODBC string each must become for
// each kind of SQL Server driver: shared by the test of the mapping and the test of what the
// driver manager receives.
#include <QList>
#include <QString>

namespace morv::test {

// The rows are written as aggregates in the order of these members, so a new member belongs at the
// end with a default, or each row has to change.
struct AdoCase {
    const char* name;
    // Holds ADO's own keywords and quoting. A password in double quotes, "Sommer;wiese", becomes
    // {Sommer;wiese} in the ODBC strings, where the braces keep the semicolon from ending the
    // value; True becomes yes.
    QString ado;
    // This driver encrypts by default, unlike the older providers, so their rows that say nothing
    // about encryption gain TrustServerCertificate=yes. Nothing is added after an explicit
    // Encrypt=no, nor for MSOLEDBSQL19, which encrypts and checks the certificate by default as
    // well.
    QString driver18; // ODBC Driver 18 for SQL Server
    // Does not encrypt by default, so no TrustServerCertificate is added; the MSOLEDBSQL19 row
    // gets Encrypt=yes instead, which keeps that provider's default.
    QString driver17; // ODBC Driver 17 for SQL Server; the built-in "SQL Server" driver alike
    // The port has a keyword of its own here and replaces the instance:
    // WERKSTATT01\SQLEXPRESS,1500 becomes Server=WERKSTATT01;Port=1500. A tcp: prefix goes,
    // (local) becomes localhost, Encrypt=yes becomes Encryption=require, and the MARS,
    // AutoTranslate and TrustServerCertificate settings are left out. TDS_Version=7.4 is added
    // only where the input has none, so the 7.3 of one row stays.
    QString freeTds;
    // In seconds. The row with Connect Timeout=15 sets it; the others name no timeout and keep 0.
    int loginTimeout = 0;
};

// Builds a new list on each call. The names become part of the test row names, so two cases should
// not share one.
inline QList<AdoCase> realWorldAdoStrings()
{
    // Keywords that mean the same give one entry: Data Source and Server become a single Server,
    // and Network Address wins over the alias ORBSRV. Integrated Security=SSPI becomes
    // Trusted_Connection=yes and drops user and password. Persist Security Info, Packet Size,
    // Network Library and Use Procedure for Prepare vanish. The ODBC bridge row names its own
    // driver, so its three results are the same: the input without the provider, with nothing
    // added.
    return {
        {"SQLOLEDB with instance",
         "Provider=SQLOLEDB;Server=WERKSTATT01\\SQLEXPRESS;Database=Orb;UID=sa;PWD=Sommerwiese;",
         "Driver={ODBC Driver 18 for SQL Server};Server=WERKSTATT01\\SQLEXPRESS;Database=Orb;"
         "UID=sa;PWD=Sommerwiese;TrustServerCertificate=yes;",
         "Driver={ODBC Driver 17 for SQL Server};Server=WERKSTATT01\\SQLEXPRESS;Database=Orb;"
         "UID=sa;PWD=Sommerwiese;",
         "Driver={FreeTDS};Server=WERKSTATT01\\SQLEXPRESS;Database=Orb;UID=sa;PWD=Sommerwiese;"
         "TDS_Version=7.4;ClientCharset=UTF-8;"},
        {"data-link file form with the window's entries beside it",
         "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Password=Sommerwiese;"
         "Initial Catalog=Orb;Data Source=WERKSTATT01;Server=WERKSTATT01;Database=Orb;",
         "Driver={ODBC Driver 18 for SQL Server};Server=WERKSTATT01;UID=sa;PWD=Sommerwiese;"
         "Database=Orb;TrustServerCertificate=yes;",
         "Driver={ODBC Driver 17 for SQL Server};Server=WERKSTATT01;UID=sa;PWD=Sommerwiese;"
         "Database=Orb;",
         "Driver={FreeTDS};Server=WERKSTATT01;UID=sa;PWD=Sommerwiese;Database=Orb;"
         "TDS_Version=7.4;ClientCharset=UTF-8;"},
        {"address and port",
         "Provider=SQLNCLI11;Server=tcp:192.168.1.10,1433;Database=Orb;Uid=orb;Pwd=Sommerwiese;",
         "Driver={ODBC Driver 18 for SQL Server};Server=tcp:192.168.1.10,1433;Database=Orb;"
         "UID=orb;PWD=Sommerwiese;TrustServerCertificate=yes;",
         "Driver={ODBC Driver 17 for SQL Server};Server=tcp:192.168.1.10,1433;Database=Orb;"
         "UID=orb;PWD=Sommerwiese;",
         "Driver={FreeTDS};Server=192.168.1.10;Port=1433;Database=Orb;UID=orb;PWD=Sommerwiese;"
         "TDS_Version=7.4;ClientCharset=UTF-8;"},
        {"instance and port",
         "Provider=SQLNCLI11;Server=WERKSTATT01\\SQLEXPRESS,1500;Database=Orb;UID=sa;"
         "PWD=Sommerwiese;Encrypt=yes;TrustServerCertificate=true;",
         "Driver={ODBC Driver 18 for SQL Server};Server=WERKSTATT01\\SQLEXPRESS,1500;Database=Orb;"
         "UID=sa;PWD=Sommerwiese;Encrypt=yes;TrustServerCertificate=yes;",
         "Driver={ODBC Driver 17 for SQL Server};Server=WERKSTATT01\\SQLEXPRESS,1500;Database=Orb;"
         "UID=sa;PWD=Sommerwiese;Encrypt=yes;TrustServerCertificate=yes;",
         "Driver={FreeTDS};Server=WERKSTATT01;Port=1500;Database=Orb;UID=sa;PWD=Sommerwiese;"
         "Encryption=require;TDS_Version=7.4;ClientCharset=UTF-8;"},
        {"integrated sign-in, user and password left out",
         "Provider=SQLNCLI10;Server=WERKSTATT01;Database=Orb;Integrated Security=SSPI;"
         "User ID=sa;Password=Sommerwiese;",
         "Driver={ODBC Driver 18 for SQL Server};Server=WERKSTATT01;Database=Orb;"
         "Trusted_Connection=yes;TrustServerCertificate=yes;",
         "Driver={ODBC Driver 17 for SQL Server};Server=WERKSTATT01;Database=Orb;"
         "Trusted_Connection=yes;",
         "Driver={FreeTDS};Server=WERKSTATT01;Database=Orb;Trusted_Connection=yes;"
         "TDS_Version=7.4;ClientCharset=UTF-8;"},
        {"local server, application name",
         "Provider=MSOLEDBSQL;Server=(local);Database=Orb;Trusted_Connection=yes;"
         "Application Name=Orb Konvertierung;",
         "Driver={ODBC Driver 18 for SQL Server};Server=(local);Database=Orb;"
         "Trusted_Connection=yes;APP=Orb Konvertierung;TrustServerCertificate=yes;",
         "Driver={ODBC Driver 17 for SQL Server};Server=(local);Database=Orb;"
         "Trusted_Connection=yes;APP=Orb Konvertierung;",
         "Driver={FreeTDS};Server=localhost;Database=Orb;Trusted_Connection=yes;"
         "APP=Orb Konvertierung;TDS_Version=7.4;ClientCharset=UTF-8;"},
        {"MSOLEDBSQL19, quoted password holding ;",
         "Provider=MSOLEDBSQL19;Server=orb.werkstatt.local;Database=Orb;User ID=orb;"
         "Password=\"Sommer;wiese\";",
         "Driver={ODBC Driver 18 for SQL Server};Server=orb.werkstatt.local;Database=Orb;UID=orb;"
         "PWD={Sommer;wiese};",
         "Driver={ODBC Driver 17 for SQL Server};Server=orb.werkstatt.local;Database=Orb;UID=orb;"
         "PWD={Sommer;wiese};Encrypt=yes;",
         "Driver={FreeTDS};Server=orb.werkstatt.local;Database=Orb;UID=orb;PWD={Sommer;wiese};"
         "TDS_Version=7.4;ClientCharset=UTF-8;Encryption=require;"},
        {"OLE DB settings dropped or mapped, login timeout",
         "Provider=SQLOLEDB;Server=WERKSTATT01;Database=Orb;User ID=sa;Password=Sommerwiese;"
         "Connect Timeout=15;Packet Size=4096;Auto Translate=True;Use Procedure for Prepare=1;"
         "Workstation ID=KASSE2;Current Language=Deutsch;",
         "Driver={ODBC Driver 18 for SQL Server};Server=WERKSTATT01;Database=Orb;UID=sa;"
         "PWD=Sommerwiese;AutoTranslate=yes;WSID=KASSE2;Language=Deutsch;"
         "TrustServerCertificate=yes;",
         "Driver={ODBC Driver 17 for SQL Server};Server=WERKSTATT01;Database=Orb;UID=sa;"
         "PWD=Sommerwiese;AutoTranslate=yes;WSID=KASSE2;Language=Deutsch;",
         "Driver={FreeTDS};Server=WERKSTATT01;Database=Orb;UID=sa;PWD=Sommerwiese;WSID=KASSE2;"
         "Language=Deutsch;TDS_Version=7.4;ClientCharset=UTF-8;",
         15},
        {"network address before the alias",
         "Provider=SQLOLEDB;Network Address=10.0.0.5,1433;Server=ORBSRV;Database=Orb;UID=sa;"
         "PWD=Sommerwiese;Network Library=DBMSSOCN;",
         "Driver={ODBC Driver 18 for SQL Server};Server=10.0.0.5,1433;Database=Orb;UID=sa;"
         "PWD=Sommerwiese;TrustServerCertificate=yes;",
         "Driver={ODBC Driver 17 for SQL Server};Server=10.0.0.5,1433;Database=Orb;UID=sa;"
         "PWD=Sommerwiese;",
         "Driver={FreeTDS};Server=10.0.0.5;Port=1433;Database=Orb;UID=sa;PWD=Sommerwiese;"
         "TDS_Version=7.4;ClientCharset=UTF-8;"},
        {"keywords in lower case",
         "provider=sqloledb;server=ws1;database=Kasse;user id=sa;password=Sommerwiese;",
         "Driver={ODBC Driver 18 for SQL Server};Server=ws1;Database=Kasse;UID=sa;"
         "PWD=Sommerwiese;TrustServerCertificate=yes;",
         "Driver={ODBC Driver 17 for SQL Server};Server=ws1;Database=Kasse;UID=sa;"
         "PWD=Sommerwiese;",
         "Driver={FreeTDS};Server=ws1;Database=Kasse;UID=sa;PWD=Sommerwiese;TDS_Version=7.4;"
         "ClientCharset=UTF-8;"},
        {"MARS, encryption off, an ODBC keyword of the user's",
         "Provider=SQLNCLI11;Server=WERKSTATT01;Database=Orb;UID=sa;PWD=Sommerwiese;"
         "MultipleActiveResultSets=True;Encrypt=no;TDS_Version=7.3;",
         "Driver={ODBC Driver 18 for SQL Server};Server=WERKSTATT01;Database=Orb;UID=sa;"
         "PWD=Sommerwiese;MARS_Connection=yes;Encrypt=no;TDS_Version=7.3;",
         "Driver={ODBC Driver 17 for SQL Server};Server=WERKSTATT01;Database=Orb;UID=sa;"
         "PWD=Sommerwiese;MARS_Connection=yes;Encrypt=no;TDS_Version=7.3;",
         "Driver={FreeTDS};Server=WERKSTATT01;Database=Orb;UID=sa;PWD=Sommerwiese;"
         "TDS_Version=7.3;ClientCharset=UTF-8;"},
        {"ODBC bridge",
         "Provider=MSDASQL.1;Driver={FreeTDS};Server=werkstatt01;Database=Orb;UID=sa;"
         "PWD=Sommerwiese;",
         "Driver={FreeTDS};Server=werkstatt01;Database=Orb;UID=sa;PWD=Sommerwiese;",
         "Driver={FreeTDS};Server=werkstatt01;Database=Orb;UID=sa;PWD=Sommerwiese;",
         "Driver={FreeTDS};Server=werkstatt01;Database=Orb;UID=sa;PWD=Sommerwiese;"},
    };
}

} // namespace morv::test
