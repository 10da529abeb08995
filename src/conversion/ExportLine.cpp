#include "ExportLine.h"

#include "Failure.h"
#include "UserInteraction.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace morv {

namespace {

// The failure of a line with fewer pieces than its kind has fields.
const QString tooFewFieldsText = QStringLiteral("Zeile hat nur %1 von %2 Feldern");
// The old program held separator positions as 16-bit numbers and stopped with an overflow.
const QString separatorOverflowText =
    QStringLiteral("Überlauf: Trennzeichen an Position %1, erlaubt sind höchstens 32767");

constexpr qsizetype largestSeparatorPosition = std::numeric_limits<qint16>::max();

const QString separator = QStringLiteral("\",\"");
const QByteArray rawSeparator = QByteArrayLiteral("\",\"");

// Windows-1252 from 0x80 to 0x9F; the five bytes it leaves undefined stand for the control
// characters of the same number, so that they come back unchanged when the text is encoded.
// The rest of the code page is Latin-1. Kept here rather than asked of the system's codecs:
// the ICU converter behind QStringDecoder does not promise those five bytes.
constexpr std::array<char16_t, 32> windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 0x98
};

QChar decodedByte(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    return (value >= 0x80 && value <= 0x9F) ? QChar(windows1252High[value - 0x80]) : QChar(value);
}

// The seven German letters at their places in the DOS code pages 437 and 850, and the same
// letters in Windows-1252, in the order the export format names them.
struct DosLetter {
    unsigned char dos;
    char windows;
};
constexpr std::array<DosLetter, 7> dosLetters = {{
    {142, '\xC4'}, // Ä
    {132, '\xE4'}, // ä
    {153, '\xD6'}, // Ö
    {148, '\xF6'}, // ö
    {154, '\xDC'}, // Ü
    {129, '\xFC'}, // ü
    {225, '\xDF'}, // ß
}};

char encodeCharacter(char32_t code)
{
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return static_cast<char>(code);
    for (std::size_t i = 0; i < windows1252High.size(); ++i) {
        if (windows1252High[i] == code)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView withoutBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A part of a DDMMYYYY text as a whole number. Blanks around the digits are let through, as
// the old program's conversion did, so " 5" and "5 " read as 5; apart from them only digits
// count: a sign, a blank between digits or a part of blanks only is not a number. The parts
// are at most four characters long, so the value cannot overflow.
std::optional<int> readDatePart(QStringView part)
{
    const QStringView digits = withoutBlanks(part);
    if (digits.isEmpty())
        return std::nullopt;
    int value = 0;
    for (QChar c : digits) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

QByteArray fixUpCodePage(QByteArray raw)
{
    // Most lines have none of the seven bytes: they are handed back without a copy.
    const auto dosLetter = [](char byte) {
        const auto value = static_cast<unsigned char>(byte);
        return value >= 0x80 && std::any_of(dosLetters.cbegin(), dosLetters.cend(),
                                            [value](const DosLetter& l) { return l.dos == value; });
    };
    if (std::none_of(raw.cbegin(), raw.cend(), dosLetter))
        return raw;
    // None of the replacements is one of the seven values, so a line fixed up twice stays as
    // it was after the first time, and the order of the table does not matter.
    for (char& byte : raw) {
        // The seven values all lie above 0x80, where few bytes of a line do.
        if (static_cast<unsigned char>(byte) < 0x80)
            continue;
        for (const DosLetter& letter : dosLetters) {
            if (static_cast<unsigned char>(byte) == letter.dos) {
                byte = letter.windows;
                break;
            }
        }
    }
    return raw;
}

QString decodeWindows1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (char byte : bytes)
        *out++ = decodedByte(byte);
    return text;
}

QByteArray encodeWindows1252(const QString& text)
{
    QByteArray bytes;
    appendWindows1252(bytes, text);
    return bytes;
}

void appendWindows1252(QByteArray& bytes, QStringView text)
{
    const qsizetype start = bytes.size();
    bytes.resize(start + text.size());
    char* out = bytes.data() + start;
    const char16_t* in = text.utf16();
    const char16_t* const end = in + text.size();
    while (in != end) {
        const char16_t c = *in++;
        // Most of what the program writes is ASCII.
        if (c < 0x80) {
            *out++ = char(c);
            continue;
        }
        // A character beyond the 16-bit range comes as a surrogate pair: one '?' for both.
        if (QChar::isHighSurrogate(c) && in != end && QChar::isLowSurrogate(*in))
            ++in;
        *out++ = QChar::isSurrogate(c) ? '?' : encodeCharacter(c);
    }
    bytes.truncate(out - bytes.constData());
}

QStringList splitAtSeparators(const QString& line)
{
    if (line.isEmpty())
        return {};
    return line.split(separator, Qt::KeepEmptyParts);
}

void stripQuotes(QStringList& pieces, int count)
{
    if (pieces.size() < count)
        throw Failure(FailureNumber::Runtime, tooFewFieldsText.arg(pieces.size()).arg(count));
    for (int i = 0; i < count; ++i)
        pieces[i].remove(QLatin1Char('"'));
}

namespace {

// Where the next quote-comma-quote starts, -1 when none does: a quote found with memchr, the
// two bytes after it checked.
qsizetype separatorFrom(QByteArrayView bytes, qsizetype from)
{
    const char* const data = bytes.data();
    const qsizetype last = bytes.size() - 2; // a separator starts before it
    while (from < last) {
        const void* quote = std::memchr(data + from, '"', size_t(last - from));
        if (!quote)
            return -1;
        const qsizetype at = static_cast<const char*>(quote) - data;
        if (data[at + 1] == ',' && data[at + 2] == '"')
            return at;
        from = at + 1;
    }
    return -1;
}

// The pieces of a fixed-up line, each decoded on its own, the first quoteless of them
// without their double quotes: what splitting the decoded line and stripping the pieces
// gives, since every byte decodes to one character and the separator's bytes only to
// itself. Every line of an export goes through here; the whole line is never decoded.
QStringList decodedPieces(const QByteArray& fixed, qsizetype quoteless)
{
    QStringList pieces;
    if (fixed.isEmpty())
        return pieces;
    pieces.reserve(addressFieldCount);
    const QByteArrayView bytes(fixed);
    qsizetype from = 0;
    while (true) {
        const qsizetype at = separatorFrom(bytes, from);
        const qsizetype end = at < 0 ? bytes.size() : at;
        const bool strip = pieces.size() < quoteless;
        QString piece(end - from, Qt::Uninitialized);
        QChar* out = piece.data();
        for (qsizetype i = from; i < end; ++i) {
            if (strip && bytes[i] == '"')
                continue;
            *out++ = decodedByte(bytes[i]);
        }
        piece.truncate(out - piece.constData());
        pieces.append(std::move(piece));
        if (at < 0)
            return pieces;
        from = at + rawSeparator.size();
    }
}

} // namespace

QStringList decodeAddressLine(const QByteArray& raw)
{
    return decodeFixedAddressLine(fixUpCodePage(raw));
}

QStringList decodeAddressPieces(const QByteArray& fixed)
{
    return decodedPieces(fixed, addressFieldCount);
}

QStringList decodeFixedAddressLine(const QByteArray& fixed)
{
    QStringList pieces = decodedPieces(fixed, addressFieldCount);
    // As stripQuotes says it, before any field is used.
    if (pieces.size() < addressFieldCount)
        throw Failure(FailureNumber::Runtime,
                      tooFewFieldsText.arg(pieces.size()).arg(addressFieldCount));
    return pieces;
}

QStringList splitVehicleLine(const QByteArray& raw)
{
    return decodedPieces(fixUpCodePage(raw), 0);
}

std::optional<qint32> convertKey(const QString& field)
{
    QStringView text = withoutBlanks(field);
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;

    // One beyond the largest positive value, so that the most negative number still fits.
    constexpr qint64 limit = qint64(std::numeric_limits<qint32>::max()) + 1;
    qint64 value = 0;
    for (QChar c : text) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > limit)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(value);
}

QDate noDate()
{
    return QDate(1950, 1, 1);
}

QDate convertDate(const QString& text, UserInteraction& interaction)
{
    if (text.size() != 8)
        return noDate();

    const QStringView view(text);
    const std::optional<int> day = readDatePart(view.sliced(0, 2));
    const std::optional<int> month = readDatePart(view.sliced(2, 2));
    const std::optional<int> year = readDatePart(view.sliced(4, 4));
    if (!day || !month || !year) {
        interaction.beep();
        return noDate();
    }

    // The old program built a date text from the parts and let it be read back as a date;
    // the bounds let 0 through for day and month, and such a date is not valid.
    const int usedDay = (*day >= 0 && *day <= 31) ? *day : 1;
    const int usedMonth = (*month >= 0 && *month <= 12) ? *month : 1;
    const int usedYear = *year >= 1900 ? *year : 1900;
    const QDate date(usedYear, usedMonth, usedDay);
    if (!date.isValid()) {
        interaction.beep();
        return noDate();
    }
    return date;
}

int countSeparators(const QByteArray& rawLine)
{
    int count = 0;
    qsizetype index = rawLine.indexOf(rawSeparator);
    while (index >= 0) {
        const qsizetype position = index + 1; // 1-based, as the old program counted
        if (position > largestSeparatorPosition)
            throw Failure(FailureNumber::Runtime, separatorOverflowText.arg(position));
        ++count;
        index = rawLine.indexOf(rawSeparator, index + rawSeparator.size());
    }
    return count;
}

} // namespace morv
