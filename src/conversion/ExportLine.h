#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace morv {

class UserInteraction;

// Export files are bytes in the old system's code page. A line goes through the seven-byte
// fix-up (the German letters at their DOS places) on its bytes, then is read as
// Windows-1252.

inline constexpr int addressFieldCount = 15;
inline constexpr int vehicleFieldCount = 6;

// Replaces the DOS bytes of Ä ä Ö ö Ü ü ß by the Windows-1252 bytes of the same letters.
QByteArray fixUpCodePage(QByteArray raw);

// Windows-1252, with the five bytes it leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) kept
// as the control characters of the same number, so that encoding gives the bytes back.
// A character that Windows-1252 cannot represent is encoded as '?', one per character.
QString decodeWindows1252(const QByteArray& bytes);
QByteArray encodeWindows1252(const QString& text);
// The same appended to bytes: a file's many lines need no array each.
void appendWindows1252(QByteArray& bytes, QStringView text);

// Splits at every quote-comma-quote, without limit; an empty line gives no piece.
QStringList splitAtSeparators(const QString& line);

// Removes every double quote from pieces 0 to count-1. Throws a Failure when there are
// fewer than count pieces.
void stripQuotes(QStringList& pieces, int count);

// A DebiAddr line: fix-up, split, quote stripping of fields 0 to 14. Throws a Failure for a
// line with fewer than 15 pieces (an empty line included).
QStringList decodeAddressLine(const QByteArray& raw);
// The same for a line whose bytes are fixed up already.
QStringList decodeFixedAddressLine(const QByteArray& fixed);
// The same without the failure: as many pieces as the line has, fewer than 15 for a line that
// is no record.
QStringList decodeAddressPieces(const QByteArray& fixed);

// A DebiFzg line, fixed up and split but not stripped: the caller checks for exactly six
// pieces first.
QStringList splitVehicleLine(const QByteArray& raw);

// Field 0 as a 32-bit key: optional sign and digits, blanks around ignored. Empty, not a
// number or out of range gives no value.
std::optional<qint32> convertKey(const QString& field);

// DDMMYYYY to a date; 1 January 1950 where the text cannot be read, with the beep where it
// had eight characters.
QDate convertDate(const QString& text, UserInteraction& interaction);
QDate noDate();

// The separator count of the input check: non-overlapping quote-comma-quote occurrences in
// the raw first line. Throws a Failure when one lies beyond position 32,767.
int countSeparators(const QByteArray& rawLine);

} // namespace morv
