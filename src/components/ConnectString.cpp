#include "ConnectString.h"

#include <QRegularExpression>
#include <algorithm>
#include <utility>

namespace morv {

namespace {

constexpr const char* masked = "***";

struct Entry {
    QString name;
    QString value;
    qsizetype valueStart = 0;
    qsizetype valueLength = 0;
    qsizetype start = 0; // of the name, blanks before it included
};

// Splits at ";" outside of ODBC's {braced} values, so a password holding ";" stays whole.
QList<Entry> parseEntries(const QString& text)
{
    QList<Entry> entries;
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        qsizetype eq = -1;
        qsizetype end = pos;
        bool braced = false;
        while (end < n) {
            const QChar c = text.at(end);
            if (eq < 0 && c == u'=') {
                eq = end;
                if (end + 1 < n && text.at(end + 1) == u'{')
                    braced = true;
            } else if (braced && c == u'}') {
                // Inside braces "}}" stands for one "}"; a single "}" closes the value.
                if (end + 1 < n && text.at(end + 1) == u'}')
                    ++end;
                else
                    braced = false;
            } else if (!braced && c == u';') {
                break;
            }
            ++end;
        }
        if (eq >= 0) {
            Entry e;
            e.start = pos;
            e.name = text.mid(pos, eq - pos).trimmed();
            e.valueStart = eq + 1;
            e.valueLength = end - eq - 1;
            e.value = text.mid(e.valueStart, e.valueLength);
            entries.append(e);
        }
        pos = end + 1;
    }
    return entries;
}

bool isPasswordName(const QString& name)
{
    return name.compare(u"PWD", Qt::CaseInsensitive) == 0 ||
           name.compare(u"Password", Qt::CaseInsensitive) == 0;
}

bool isBraced(const QString& value)
{
    return value.size() >= 2 && value.startsWith(u'{') && value.endsWith(u'}');
}

QString unbraced(QString value)
{
    value = value.trimmed();
    if (isBraced(value))
        return value.mid(1, value.size() - 2).replace(QStringLiteral("}}"), QStringLiteral("}"));
    return value;
}

} // namespace

ConnectString::ConnectString(QString text) : text_(std::move(text)) {}

QString ConnectString::entry(const QString& name) const
{
    for (const Entry& e : parseEntries(text_)) {
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return unbraced(e.value);
    }
    return {};
}

bool ConnectString::isEmbeddedSqlite() const
{
    return entry(QStringLiteral("Provider")).trimmed().compare(u"SQLite", Qt::CaseInsensitive) == 0;
}

QString ConnectString::withoutEntries(const QStringList& names) const
{
    QString out = text_;
    const QList<Entry> entries = parseEntries(text_);
    // From the back, so earlier positions stay valid.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (!names.contains(it->name, Qt::CaseInsensitive))
            continue;
        const qsizetype start = it->start;
        qsizetype end = it->valueStart + it->valueLength;
        if (end < out.size() && out.at(end) == u';')
            ++end;
        out.remove(start, end - start);
    }
    return out;
}

QString ConnectString::withEntry(const QString& name, const QString& value) const
{
    for (const Entry& e : parseEntries(text_)) {
        if (e.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const bool needsBraces =
            value.contains(u';') || value.startsWith(u'{') || value != value.trimmed();
        const QString written =
            needsBraces ? u'{' + QString(value).replace(u'}', QStringLiteral("}}")) + u'}' : value;
        return QString(text_).replace(e.valueStart, e.valueLength, written);
    }
    return text_;
}

QString ConnectString::redacted() const
{
    QString out = text_;
    const QList<Entry> entries = parseEntries(text_);
    // From the back, so earlier positions stay valid.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (isPasswordName(it->name) && it->valueLength > 0)
            out.replace(it->valueStart, it->valueLength, QLatin1String(masked));
    }
    return out;
}

QStringList ConnectString::secrets() const
{
    QStringList list;
    for (const Entry& e : parseEntries(text_)) {
        if (!isPasswordName(e.name))
            continue;
        // Every form a driver might echo: as written, between the braces, and unescaped.
        const QString raw = e.value.trimmed();
        QStringList forms{raw, unbraced(raw)};
        if (isBraced(raw))
            forms.append(raw.mid(1, raw.size() - 2));
        for (const QString& form : std::as_const(forms)) {
            if (!form.isEmpty() && !list.contains(form))
                list.append(form);
        }
    }
    // Longest first, so that a form holding another one is removed whole.
    std::stable_sort(list.begin(), list.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return list;
}

QString ConnectString::describeTarget() const
{
    QString server = entry(QStringLiteral("Server"));
    if (server.isNull())
        server = entry(QStringLiteral("DSN"));
    const QString database = entry(QStringLiteral("Database"));
    // The names are the connect string's own values, which may hold the password as well.
    const QStringList hidden = secrets();
    return QStringLiteral("Server \"%1\", Datenbank \"%2\"")
        .arg(withoutSecrets(server, hidden), withoutSecrets(database, hidden));
}

namespace {

// The end of a password entry's value that starts at from: a braced value whole, a secret the
// text continues with, or whatever stands before the next ";" or line end.
qsizetype entryValueEnd(const QString& text, qsizetype from, const QStringList& secrets)
{
    const qsizetype n = text.size();
    if (from < n && text.at(from) == u'{') {
        for (qsizetype i = from + 1; i < n; ++i) {
            if (text.at(i) != u'}')
                continue;
            if (i + 1 < n && text.at(i + 1) == u'}') {
                ++i;
                continue;
            }
            return i + 1;
        }
        return n;
    }
    for (const QString& secret : secrets) {
        if (!secret.isEmpty() && QStringView(text).mid(from).startsWith(secret))
            return from + secret.size();
    }
    qsizetype end = from;
    while (end < n && text.at(end) != u';' && text.at(end) != u'\r' && text.at(end) != u'\n')
        ++end;
    return end;
}

// Every "PWD=" and "Password=" entry of a text, such as a connect string a driver echoes,
// with its value masked.
QString withoutPasswordEntries(const QString& text, const QStringList& secrets)
{
    static const QRegularExpression entryName(
        QStringLiteral(R"((?<![A-Za-z0-9_])(?:PWD|Password)\s*=\s*)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = entryName.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype start = m.capturedEnd();
        if (start < copied)
            continue;
        const qsizetype end = entryValueEnd(text, start, secrets);
        if (end == start)
            continue;
        out += QStringView(text).mid(copied, start - copied);
        out += QLatin1String(masked);
        copied = end;
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

} // namespace

QString withoutSecrets(QString text, const QStringList& secrets)
{
    text = withoutPasswordEntries(text, secrets);
    for (const QString& secret : secrets) {
        if (secret.isEmpty())
            continue;
        if (secret.size() >= shortestSecretMaskedEverywhere) {
            text.replace(secret, QLatin1String(masked));
            continue;
        }
        // Alone in quotes or braces, where a driver would echo a value it was given.
        for (const auto& [open, close] :
             {std::pair{u'\'', u'\''}, std::pair{u'"', u'"'}, std::pair{u'{', u'}'}}) {
            const QString quoted = QChar(open) + secret + QChar(close);
            text.replace(quoted, QChar(open) + QLatin1String(masked) + QChar(close));
        }
    }
    return text;
}

} // namespace morv
