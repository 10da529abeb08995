#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace morv {

// The kinds of whole number a value may hold, each of them within a bigint: listed once for
// every form that writes or types a whole number.
bool isWholeNumber(int typeId);

// A value as the database driver would bind it: a null text, date or time is NULL.
bool isNullValue(const QVariant& value);

// The text of a time as ISO text with its T to the millisecond, as bound values have it. The
// rows of a set share their time stamps: a time is written once, the text then kept.
class StampText {
public:
    const QString& of(const QVariant& value);

private:
    QDateTime time_;
    QString text_;
};

// How a text that carries many values writes them: what stands for NULL, how a text goes in
// quotes, and how a date is written.
struct TextForm {
    QLatin1StringView null;
    void (*appendQuoted)(QString& out, const QString& text);
    QString (*date)(const QDate& date);
};

// Values written one after the other into one text a server reads (a JSON document, the
// literal of an array): numbers as they are, a bit as 0 or 1, a time as StampText writes it,
// every other value as its text in quotes.
class ValueText {
public:
    explicit ValueText(const TextForm& form) : form_(form) {}

    void append(QString& out, const QVariant& value);

private:
    const TextForm& form_;
    StampText stamp_;
};

} // namespace morv
