#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <optional>

namespace morv {

// How a database counts the length of a text against its column's width.
enum class TextMeasure {
    // Characters (code points): PostgreSQL's varchar, SQL Server's varchar in a code page of
    // one byte a character, which every character of an export is in.
    Characters,
    // UTF-16 code units: SQL Server's nvarchar.
    Utf16Units,
    // Bytes of UTF-8: SQL Server's varchar in a UTF-8 collation.
    Utf8Bytes,
    // SQLite's length(), which the embedded schema's CHECKs ask: characters, but a text that
    // holds a NUL, where length() stops, by its bytes of UTF-8.
    SqliteLength,
};

// A text's length as its column measures it.
struct MeasuredLength {
    qint64 length = 0;
    bool bytes = false; // in bytes, not characters
};

// What a column takes, as its database declares it: the width of a text, the range of a whole
// number or of a date, and whether a text may hold a NUL. A column without a limit of its own
// takes whatever the program sends it.
struct ColumnLimits {
    enum class Kind { Text, Number, Date, Other };

    Kind kind = Kind::Other;
    // The type as the catalogue names it, the width apart: "varchar", "character varying".
    QString type;
    // Of a text, in the measure; none where the column takes any length.
    std::optional<qint64> width;
    TextMeasure measure = TextMeasure::Characters;
    bool refusesNul = false;
    // Of a whole number.
    qint64 least = 0;
    qint64 most = 0;
    // Of a date; invalid where no bound stands.
    QDate earliest;
    QDate latest;

    static ColumnLimits text(QString type, std::optional<qint64> width, TextMeasure measure,
                             bool refusesNul = false);
    static ColumnLimits number(QString type, qint64 least, qint64 most);
    // A signed whole number of 2, 4 or 8 bytes.
    static ColumnLimits signedNumber(QString type, int bytes);
    static ColumnLimits date(QString type, QDate earliest, QDate latest);
    static ColumnLimits other(QString type);

    MeasuredLength measured(QStringView text) const;
    bool fits(QStringView text) const;
    // Whether every text of at most that many UTF-16 units fits, whatever it holds; mayHoldNul:
    // whether it may hold a NUL.
    bool holdsAnyText(qint64 units, bool mayHoldNul) const;
    bool fits(qint64 number) const { return number >= least && number <= most; }
    bool fits(QDate date) const;
    // Whether the column may refuse a value the program makes of an export: a text of any
    // width, a 32-bit key, a date of an export (1900 to 9999).
    bool limitsExportValues() const;
    // "50 Zeichen", "50 Bytes", "-32768 bis 32767", "01.01.1900 bis 06.06.2079"; empty where
    // nothing limits it. A text measured in bytes gives its width in bytes.
    QString limitText(bool inBytes = false) const;

    bool operator==(const ColumnLimits&) const = default;
};

} // namespace morv
