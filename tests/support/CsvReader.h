#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace morv::test {

// Reads ";"-separated text as a spreadsheet does: a field in double quotes may hold the
// separator, line breaks and doubled quotes. Every record must end in CR LF; anything else
// (a bare line feed outside quotes, text after a closing quote, an open quote at the end)
// leaves ok false.
inline QList<QStringList> readCsv(const QString& text, bool* ok)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    bool afterQuote = false;
    *ok = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c != u'"') {
                field += c;
            } else if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += c;
                ++i;
            } else {
                quoted = false;
                afterQuote = true;
            }
            continue;
        }
        if (c == u';') {
            record << field;
            field.clear();
            afterQuote = false;
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            record << field;
            records << record;
            record.clear();
            field.clear();
            afterQuote = false;
            ++i;
        } else if (c == u'"' && field.isEmpty() && !afterQuote) {
            quoted = true;
        } else if (afterQuote || c == u'\r' || c == u'\n' || c == u'"') {
            *ok = false;
            return records;
        } else {
            field += c;
        }
    }
    if (quoted || !field.isEmpty() || !record.isEmpty())
        *ok = false;
    return records;
}

} // namespace morv::test
