#include "AdoConnectString.h"

#include <QHash>
#include <QRegularExpression>

namespace morv {

namespace {

enum class Keyword {
    Provider,
    Server,
    Address,
    Database,
    User,
    Password,
    Integrated,
    Encrypt,
    TrustCertificate,
    Application,
    Workstation,
    Language,
    Timeout,
    Mars,
    FailoverPartner,
    Intent,
    MultiSubnet,
    AttachFile,
    AutoTranslate,
    OleDbOnly,
};

// OLE DB spells its keywords with blanks ("User ID"), ODBC with underscores or none
// ("Trusted_Connection"), both in any case: compared without them.
QString folded(const QString& name)
{
    QString key;
    for (const QChar c : name) {
        if (c != u' ' && c != u'_')
            key.append(c.toLower());
    }
    return key;
}

const QHash<QString, Keyword>& keywords()
{
    static const QHash<QString, Keyword> table{
        {QStringLiteral("provider"), Keyword::Provider},
        {QStringLiteral("datasource"), Keyword::Server},
        {QStringLiteral("server"), Keyword::Server},
        {QStringLiteral("address"), Keyword::Address},
        {QStringLiteral("addr"), Keyword::Address},
        {QStringLiteral("networkaddress"), Keyword::Address},
        {QStringLiteral("initialcatalog"), Keyword::Database},
        {QStringLiteral("database"), Keyword::Database},
        {QStringLiteral("userid"), Keyword::User},
        {QStringLiteral("uid"), Keyword::User},
        {QStringLiteral("password"), Keyword::Password},
        {QStringLiteral("pwd"), Keyword::Password},
        {QStringLiteral("integratedsecurity"), Keyword::Integrated},
        {QStringLiteral("trustedconnection"), Keyword::Integrated},
        {QStringLiteral("encrypt"), Keyword::Encrypt},
        {QStringLiteral("useencryptionfordata"), Keyword::Encrypt},
        {QStringLiteral("trustservercertificate"), Keyword::TrustCertificate},
        {QStringLiteral("applicationname"), Keyword::Application},
        {QStringLiteral("app"), Keyword::Application},
        {QStringLiteral("workstationid"), Keyword::Workstation},
        {QStringLiteral("wsid"), Keyword::Workstation},
        {QStringLiteral("currentlanguage"), Keyword::Language},
        {QStringLiteral("language"), Keyword::Language},
        {QStringLiteral("connecttimeout"), Keyword::Timeout},
        {QStringLiteral("connectiontimeout"), Keyword::Timeout},
        {QStringLiteral("timeout"), Keyword::Timeout},
        {QStringLiteral("marsconnection"), Keyword::Mars},
        {QStringLiteral("marsconn"), Keyword::Mars},
        {QStringLiteral("multipleactiveresultsets"), Keyword::Mars},
        {QStringLiteral("failoverpartner"), Keyword::FailoverPartner},
        {QStringLiteral("applicationintent"), Keyword::Intent},
        {QStringLiteral("multisubnetfailover"), Keyword::MultiSubnet},
        {QStringLiteral("initialfilename"), Keyword::AttachFile},
        {QStringLiteral("attachdbfilename"), Keyword::AttachFile},
        {QStringLiteral("autotranslate"), Keyword::AutoTranslate},
        // What only OLE DB or ADO itself reads, or what ODBC sets otherwise.
        {QStringLiteral("persistsecurityinfo"), Keyword::OleDbOnly},
        {QStringLiteral("packetsize"), Keyword::OleDbOnly},
        {QStringLiteral("oledbservices"), Keyword::OleDbOnly},
        {QStringLiteral("localeidentifier"), Keyword::OleDbOnly},
        {QStringLiteral("useprocedureforprepare"), Keyword::OleDbOnly},
        {QStringLiteral("tagwithcolumncollationwhenpossible"), Keyword::OleDbOnly},
        {QStringLiteral("datatypecompatibility"), Keyword::OleDbOnly},
        {QStringLiteral("generaltimeout"), Keyword::OleDbOnly},
        {QStringLiteral("extendedproperties"), Keyword::OleDbOnly},
        {QStringLiteral("mode"), Keyword::OleDbOnly},
        {QStringLiteral("prompt"), Keyword::OleDbOnly},
        {QStringLiteral("windowhandle"), Keyword::OleDbOnly},
        {QStringLiteral("asynchronousprocessing"), Keyword::OleDbOnly},
        {QStringLiteral("networklibrary"), Keyword::OleDbOnly},
        {QStringLiteral("network"), Keyword::OleDbOnly},
        {QStringLiteral("net"), Keyword::OleDbOnly},
    };
    return table;
}

std::optional<Keyword> keywordOf(const QString& name)
{
    const auto it = keywords().constFind(folded(name));
    if (it == keywords().constEnd())
        return std::nullopt;
    return it.value();
}

// Values may stand in single or double quotes (a quote inside doubled); ";" inside them
// belongs to the value. Braces are ordinary characters to OLE DB ("Password={Sommer}2024" is
// that password whole); only an ODBC string, such as the bridge carries, quotes with them
// ("}}" for "}").
enum class Braces { Literal, Quote };

QList<std::pair<QString, QString>> splitEntries(const QString& text, Braces braces)
{
    QList<std::pair<QString, QString>> entries;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    while (pos < n) {
        const qsizetype eq = text.indexOf(u'=', pos);
        const qsizetype semicolon = text.indexOf(u';', pos);
        if (eq < 0 || (semicolon >= 0 && semicolon < eq)) {
            pos = semicolon < 0 ? n : semicolon + 1;
            continue;
        }
        const QString name = text.mid(pos, eq - pos).trimmed();
        qsizetype at = eq + 1;
        while (at < n && text.at(at) == u' ')
            ++at;
        QString value;
        const QChar open = at < n ? text.at(at) : QChar();
        if (open == u'\'' || open == u'"' || (open == u'{' && braces == Braces::Quote)) {
            const QChar close = open == u'{' ? QChar(u'}') : open;
            ++at;
            while (at < n) {
                if (text.at(at) == close) {
                    if (at + 1 < n && text.at(at + 1) == close) {
                        value.append(close);
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                value.append(text.at(at++));
            }
            while (at < n && text.at(at) != u';')
                ++at;
        } else {
            const qsizetype end = semicolon < 0 ? n : semicolon;
            value = text.mid(at, end - at).trimmed();
            at = end;
        }
        if (!name.isEmpty())
            entries.append({name, value});
        pos = at + 1;
    }
    return entries;
}

bool isYes(const QString& value)
{
    const QString v = value.trimmed().toLower();
    return v == u"true" || v == u"yes" || v == u"sspi" || v == u"1" || v == u"mandatory" ||
           v == u"strict";
}

QString yesNo(bool yes)
{
    return yes ? QStringLiteral("yes") : QStringLiteral("no");
}

// ODBC's own quoting: a value holding ";", a brace or blanks at its ends stands in braces.
QString odbcValue(const QString& value)
{
    if (value.contains(u';') || value.contains(u'{') || value.contains(u'}') ||
        value != value.trimmed()) {
        return u'{' + QString(value).replace(QStringLiteral("}"), QStringLiteral("}}")) + u'}';
    }
    return value;
}

struct ServerAddress {
    QString host; // with its "\instance", if any
    QString port;
};

// "tcp:host\instance,port" and the shorter forms.
ServerAddress splitServer(QString value)
{
    static const QRegularExpression protocol(QStringLiteral(R"(^(tcp|np|lpc|admin):)"),
                                             QRegularExpression::CaseInsensitiveOption);
    value.remove(protocol);
    ServerAddress address;
    const qsizetype comma = value.lastIndexOf(u',');
    address.host = (comma < 0 ? value : value.left(comma)).trimmed();
    if (comma >= 0)
        address.port = value.mid(comma + 1).trimmed();
    return address;
}

enum class Family { Microsoft, LegacySqlServer, FreeTds };

Family familyOf(const QString& driver)
{
    if (driver.contains(QLatin1String("FreeTDS"), Qt::CaseInsensitive))
        return Family::FreeTds;
    if (driver.compare(u"SQL Server", Qt::CaseInsensitive) == 0)
        return Family::LegacySqlServer;
    return Family::Microsoft;
}

bool isDriver18OrLater(const QString& driver)
{
    static const QRegularExpression numbered(QStringLiteral(R"(ODBC Driver (\d+) for SQL Server)"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = numbered.match(driver);
    return m.hasMatch() && m.captured(1).toInt() >= 18;
}

const QStringList sqlServerProviders{
    QStringLiteral("SQLOLEDB"),  QStringLiteral("SQLNCLI"),    QStringLiteral("SQLNCLI10"),
    QStringLiteral("SQLNCLI11"), QStringLiteral("MSOLEDBSQL"), QStringLiteral("MSOLEDBSQL19"),
    QStringLiteral("MSDASQL"),
};

} // namespace

std::optional<AdoConnectString> AdoConnectString::parse(const QString& text)
{
    const auto providerOf = [](const QList<std::pair<QString, QString>>& entries) {
        for (const auto& [name, value] : entries) {
            if (keywordOf(name) == Keyword::Provider) {
                static const QRegularExpression version(QStringLiteral(R"(\.\d+$)"));
                return std::optional<QString>(value.trimmed().toUpper().remove(version));
            }
        }
        return std::optional<QString>();
    };
    QList<std::pair<QString, QString>> entries = splitEntries(text, Braces::Literal);
    const std::optional<QString> provider = providerOf(entries);
    if (!provider || !sqlServerProviders.contains(*provider))
        return std::nullopt;
    AdoConnectString ado;
    ado.provider_ = *provider;
    // What the bridge hands to ODBC is read as ODBC reads it.
    if (ado.isOdbcBridge())
        entries = splitEntries(text, Braces::Quote);
    for (const auto& [name, value] : std::as_const(entries)) {
        const std::optional<Keyword> keyword = keywordOf(name);
        if (keyword == Keyword::Provider)
            continue;
        if (keyword == Keyword::Timeout) {
            bool ok = false;
            const int seconds = value.trimmed().toInt(&ok);
            if (ok && seconds > 0)
                ado.loginTimeout_ = seconds;
            continue;
        }
        ado.entries_.append({name, value});
    }
    return ado;
}

bool AdoConnectString::isOdbcBridge() const
{
    return provider_ == u"MSDASQL";
}

QStringList AdoConnectString::secrets() const
{
    QStringList list;
    for (const Entry& e : entries_) {
        if (keywordOf(e.name) == Keyword::Password && !e.value.isEmpty())
            list.append(e.value);
    }
    return list;
}

QString AdoConnectString::toOdbc(const QString& driver) const
{
    QStringList out;
    const auto add = [&out](const QString& name, const QString& value) {
        // A driver's name stands in braces, as ODBC writes it.
        if (name.compare(u"Driver", Qt::CaseInsensitive) == 0 && !value.startsWith(u'{'))
            out.append(name + QStringLiteral("={") + value + u'}');
        else
            out.append(name + u'=' + odbcValue(value));
    };
    if (isOdbcBridge()) {
        // The bridge hands everything but itself to ODBC as it stands.
        for (const Entry& e : entries_)
            add(e.name, e.value);
        return out.join(u';') + u';';
    }
    const Family family = familyOf(driver);
    std::optional<bool> integrated;
    bool encryptGiven = false;
    bool tdsVersionGiven = false;
    bool charsetGiven = false;
    QString server;
    QString address;
    for (const Entry& e : entries_) {
        const std::optional<Keyword> keyword = keywordOf(e.name);
        if (keyword == Keyword::Integrated && !integrated)
            integrated = isYes(e.value);
        else if (keyword == Keyword::Server && server.isNull())
            server = e.value;
        else if (keyword == Keyword::Address && address.isNull())
            address = e.value;
        else if (keyword == Keyword::Encrypt || keyword == Keyword::TrustCertificate)
            encryptGiven = true;
    }

    out.append(QStringLiteral("Driver={%1}").arg(driver));
    // A network address names the machine where a data source may be only an alias for it.
    const QString target = address.isNull() ? server : address;
    if (!target.isNull()) {
        if (family == Family::FreeTds) {
            ServerAddress where = splitServer(target);
            if (where.host.compare(u"(local)", Qt::CaseInsensitive) == 0 || where.host == u".")
                where.host = QStringLiteral("localhost");
            // With a port the instance is not looked up.
            if (!where.port.isEmpty())
                where.host = where.host.section(u'\\', 0, 0);
            add(QStringLiteral("Server"), where.host);
            if (!where.port.isEmpty())
                add(QStringLiteral("Port"), where.port);
        } else {
            add(QStringLiteral("Server"), target);
        }
    }
    // As ODBC drivers do, the first entry of a keyword counts; what the window shows of the
    // server and the database is the first entry, too.
    QList<Keyword> seen;
    for (const Entry& e : entries_) {
        const std::optional<Keyword> keyword = keywordOf(e.name);
        const bool microsoft = family != Family::FreeTds;
        if (keyword) {
            if (seen.contains(*keyword))
                continue;
            seen.append(*keyword);
        }
        if (!keyword) {
            const QString key = folded(e.name);
            tdsVersionGiven |= key == u"tdsversion";
            charsetGiven |= key == u"clientcharset";
            add(e.name, e.value);
            continue;
        }
        switch (*keyword) {
        case Keyword::Database:
            add(QStringLiteral("Database"), e.value);
            break;
        case Keyword::User:
            // Integrated sign-in takes no user and no password, as with the OLE DB providers.
            if (!integrated.value_or(false))
                add(QStringLiteral("UID"), e.value);
            break;
        case Keyword::Password:
            if (!integrated.value_or(false))
                add(QStringLiteral("PWD"), e.value);
            break;
        case Keyword::Integrated:
            if (integrated.value_or(false))
                add(QStringLiteral("Trusted_Connection"), QStringLiteral("yes"));
            break;
        case Keyword::Encrypt: {
            const QString v = e.value.trimmed().toLower();
            if (family == Family::FreeTds) {
                if (isYes(v))
                    add(QStringLiteral("Encryption"), QStringLiteral("require"));
            } else if (v == u"strict") {
                add(QStringLiteral("Encrypt"),
                    isDriver18OrLater(driver) ? QStringLiteral("strict") : QStringLiteral("yes"));
            } else {
                add(QStringLiteral("Encrypt"), yesNo(isYes(v)));
            }
            break;
        }
        case Keyword::TrustCertificate:
            if (microsoft)
                add(QStringLiteral("TrustServerCertificate"), yesNo(isYes(e.value)));
            break;
        case Keyword::Application:
            add(QStringLiteral("APP"), e.value);
            break;
        case Keyword::Workstation:
            add(QStringLiteral("WSID"), e.value);
            break;
        case Keyword::Language:
            add(QStringLiteral("Language"), e.value);
            break;
        case Keyword::Mars:
            if (microsoft)
                add(QStringLiteral("MARS_Connection"), yesNo(isYes(e.value)));
            break;
        case Keyword::FailoverPartner:
            if (microsoft)
                add(QStringLiteral("Failover_Partner"), e.value);
            break;
        case Keyword::Intent:
            if (microsoft)
                add(QStringLiteral("ApplicationIntent"), e.value);
            break;
        case Keyword::MultiSubnet:
            if (microsoft)
                add(QStringLiteral("MultiSubnetFailover"), yesNo(isYes(e.value)));
            break;
        case Keyword::AttachFile:
            if (microsoft)
                add(QStringLiteral("AttachDBFileName"), e.value);
            break;
        case Keyword::AutoTranslate:
            if (microsoft)
                add(QStringLiteral("AutoTranslate"), yesNo(isYes(e.value)));
            break;
        case Keyword::Provider:
        case Keyword::Server:
        case Keyword::Address:
        case Keyword::Timeout:
        case Keyword::OleDbOnly:
            break;
        }
    }
    if (family == Family::FreeTds) {
        // Umlauts survive the way to the server only with a client character set and TDS 7.3
        // or newer.
        if (!tdsVersionGiven)
            add(QStringLiteral("TDS_Version"), QStringLiteral("7.4"));
        if (!charsetGiven)
            add(QStringLiteral("ClientCharset"), QStringLiteral("UTF-8"));
    }
    if (encryptGiven)
        return out.join(u';') + u';';
    // Unless the string says otherwise, the line is protected as the provider protected it.
    const bool driver18 = isDriver18OrLater(driver);
    if (provider_ == u"MSOLEDBSQL19") {
        // It encrypts and checks the server's certificate, as ODBC Driver 18 does.
        if (family == Family::FreeTds)
            add(QStringLiteral("Encryption"), QStringLiteral("require"));
        else if (!driver18)
            add(QStringLiteral("Encrypt"), QStringLiteral("yes"));
    } else if (driver18) {
        // ODBC Driver 18 encrypts and checks the server's certificate unless told otherwise;
        // the older providers never checked it, and a workshop's server mostly has a
        // certificate of its own making. Encrypted the line stays, as the provider's was not.
        add(QStringLiteral("TrustServerCertificate"), QStringLiteral("yes"));
    }
    return out.join(u';') + u';';
}

QStringList sqlServerDriversLookedFor()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("ODBC Driver 18 for SQL Server"),
            QStringLiteral("ODBC Driver 17 for SQL Server"), QStringLiteral("SQL Server")};
#else
    return {QStringLiteral("ODBC Driver 18 for SQL Server"),
            QStringLiteral("ODBC Driver 17 for SQL Server"), QStringLiteral("FreeTDS")};
#endif
}

QString chooseSqlServerDriver(const QStringList& installedDrivers)
{
    for (const QString& wanted : sqlServerDriversLookedFor()) {
        for (const QString& installed : installedDrivers) {
            if (installed.compare(wanted, Qt::CaseInsensitive) == 0)
                return installed;
        }
    }
    return {};
}

QString sqlServerDriverInstallHint()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Installieren Sie den \"ODBC Driver 18 for SQL Server\" von Microsoft");
#else
    return QStringLiteral("Installieren Sie FreeTDS (Debian: apt-get install tdsodbc) oder "
                          "Microsofts \"ODBC Driver 18 for SQL Server\" (Paket msodbcsql18)");
#endif
}

} // namespace morv
