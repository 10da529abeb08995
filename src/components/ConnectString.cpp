#include "ConnectString.h"

#include <algorithm>
#include <utility>

namespace morv {

namespace {

struct Entry {
    QString name;
    QString value;
    qsizetype valueStart = 0;
    qsizetype valueLength = 0;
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

QString ConnectString::redacted() const
{
    QString out = text_;
    const QList<Entry> entries = parseEntries(text_);
    // From the back, so earlier positions stay valid.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        if (isPasswordName(it->name) && it->valueLength > 0)
            out.replace(it->valueStart, it->valueLength, QStringLiteral("***"));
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
    return QStringLiteral("Server \"%1\", Datenbank \"%2\"").arg(server, database);
}

QString withoutSecrets(QString text, const QStringList& secrets)
{
    for (const QString& secret : secrets) {
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("***"));
    }
    return text;
}

} // namespace morv
