// libFuzzer target for everything an export file's bytes pass through before they reach the
// database: the line reader, the code-page fix-up, Windows-1252, splitting and quote
// stripping, the key conversion, ConvertDate, the counter arithmetic and the input check's
// separator count. Each result is checked against a plain reference written here, so a wrong
// answer is a finding just like a crash or a sanitizer report.

#include "ExportLine.h"
#include "Failure.h"
#include "LineReader.h"
#include "NumberForms.h"
#include "UserInteraction.h"

#include <QDate>
#include <QFile>
#include <QLocale>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

namespace morv::fuzz {

namespace {

[[noreturn]] void fail(const char* condition, int line)
{
    std::fprintf(stderr, "check failed at line %d: %s\n", line, condition);
    std::abort();
}

#define MORV_REQUIRE(condition) ((condition) ? void() : fail(#condition, __LINE__))

const QString separator = QStringLiteral("\",\"");
constexpr qsizetype largestSeparatorPosition = 32767;

constexpr int fieldCounts[] = {addressFieldCount, vehicleFieldCount};

class CountingInteraction : public UserInteraction {
public:
    void showMessage(const QString&, const QString&, MessageIcon) override { ++messages; }
    void beep() override { ++beeps; }
    void setBusyCursor(bool) override {}
    void processPendingEvents() override {}
    int beeps = 0;
    int messages = 0;
};

// Runs f and tells whether it threw the program's Failure; anything else escapes and ends
// the fuzzer as a finding.
template <typename F> bool throwsFailure(F&& f)
{
    try {
        f();
    } catch (const Failure&) {
        return true;
    }
    return false;
}

// --- references -----------------------------------------------------------------------

char dosLetter(unsigned char byte)
{
    switch (byte) {
    case 142:
        return '\xC4';
    case 132:
        return '\xE4';
    case 153:
        return '\xD6';
    case 148:
        return '\xF6';
    case 154:
        return '\xDC';
    case 129:
        return '\xFC';
    case 225:
        return '\xDF';
    default:
        return static_cast<char>(byte);
    }
}

bool isUndefinedInWindows1252(unsigned char byte)
{
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

QString trimmedOfBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

// Digits only, without leading zeros, or nothing when the text holds anything but digits.
std::optional<QString> significantDigits(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype first = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isAsciiDigit(text[i].unicode()))
            return std::nullopt;
    }
    while (first + 1 < text.size() && text[first] == u'0')
        ++first;
    return text.mid(first);
}

std::optional<qint32> referenceKey(const QString& field)
{
    QString text = trimmedOfBlanks(field);
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.startsWith(u'-');
        text.remove(0, 1);
    }
    const std::optional<QString> digits = significantDigits(text);
    if (!digits || digits->size() > 10)
        return std::nullopt;
    const qint64 value = digits->toLongLong() * (negative ? -1 : 1);
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(value);
}

std::optional<int> referenceDatePart(const QString& part)
{
    const std::optional<QString> digits = significantDigits(trimmedOfBlanks(part));
    if (!digits)
        return std::nullopt;
    return digits->toInt();
}

// The date ConvertDate must give for an eight-character text, or nothing where it beeps.
std::optional<QDate> referenceDate(const QString& text)
{
    const std::optional<int> day = referenceDatePart(text.mid(0, 2));
    const std::optional<int> month = referenceDatePart(text.mid(2, 2));
    const std::optional<int> year = referenceDatePart(text.mid(4, 4));
    if (!day || !month || !year)
        return std::nullopt;
    const int d = *day <= 31 ? *day : 1;
    const int m = *month <= 12 ? *month : 1;
    const int y = *year >= 1900 ? *year : 1900;
    if (!QDate::isValid(y, m, d))
        return std::nullopt;
    return QDate(y, m, d);
}

// 0-based places of the separators the input check counts, found one byte at a time.
QList<qsizetype> referenceSeparators(const QByteArray& line)
{
    QList<qsizetype> places;
    for (qsizetype i = 0; i + 3 <= line.size();) {
        if (line[i] == '"' && line[i + 1] == ',' && line[i + 2] == '"') {
            places.append(i);
            i += 3;
        } else {
            ++i;
        }
    }
    return places;
}

int referencePieceCount(const QString& line)
{
    int pieces = 1;
    for (qsizetype i = 0; i + 3 <= line.size();) {
        if (QStringView(line).sliced(i, 3) == separator) {
            ++pieces;
            i += 3;
        } else {
            ++i;
        }
    }
    return pieces;
}

QList<QByteArray> referenceLines(const QByteArray& content)
{
    QList<QByteArray> lines;
    qsizetype pos = 0;
    while (pos < content.size()) {
        const qsizetype cr = content.indexOf('\r', pos);
        if (cr < 0) {
            lines.append(content.mid(pos));
            break;
        }
        lines.append(content.mid(pos, cr - pos));
        pos = cr + 1;
        if (pos < content.size() && content[pos] == '\n')
            ++pos;
    }
    return lines;
}

// --- checks ---------------------------------------------------------------------------

void checkCodePage(const QByteArray& raw)
{
    const QByteArray fixed = fixUpCodePage(raw);
    MORV_REQUIRE(fixed.size() == raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i)
        MORV_REQUIRE(fixed[i] == dosLetter(static_cast<unsigned char>(raw[i])));
    // The second address pass fixes up what the first wrote to the deferral file.
    MORV_REQUIRE(fixUpCodePage(fixed) == fixed);
}

void checkWindows1252(const QByteArray& raw, const QString& utf16)
{
    const QString text = decodeWindows1252(raw);
    MORV_REQUIRE(text.size() == raw.size());
    MORV_REQUIRE(encodeWindows1252(text) == raw);

    static QStringDecoder system("windows-1252");
    const QString expected = system.decode(raw);
    if (expected.size() == text.size()) {
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (!isUndefinedInWindows1252(static_cast<unsigned char>(raw[i])))
                MORV_REQUIRE(text[i] == expected[i]);
        }
    }

    // Text that came from elsewhere: one byte per character, '?' for what the code page
    // lacks, a surrogate pair counting as one character.
    const QByteArray encoded = encodeWindows1252(utf16);
    const QString back = decodeWindows1252(encoded);
    qsizetype at = 0;
    for (qsizetype i = 0; i < utf16.size(); ++i, ++at) {
        MORV_REQUIRE(at < back.size());
        const QChar c = utf16[i];
        if (c.isHighSurrogate() && i + 1 < utf16.size() && utf16[i + 1].isLowSurrogate()) {
            MORV_REQUIRE(back[at] == u'?');
            ++i;
            continue;
        }
        MORV_REQUIRE(back[at] == c || back[at] == u'?');
    }
    MORV_REQUIRE(at == back.size());
}

void checkDecoding(const QByteArray& raw)
{
    const QString line = decodeWindows1252(fixUpCodePage(raw));
    const QStringList pieces = splitAtSeparators(line);
    if (line.isEmpty()) {
        MORV_REQUIRE(pieces.isEmpty());
    } else {
        MORV_REQUIRE(pieces.join(separator) == line);
        MORV_REQUIRE(pieces.size() == referencePieceCount(line));
        for (const QString& piece : pieces)
            MORV_REQUIRE(!piece.contains(separator));
    }
    MORV_REQUIRE(splitVehicleLine(raw) == pieces);

    for (const int count : fieldCounts) {
        QStringList stripped = pieces;
        const bool failed = throwsFailure([&] { stripQuotes(stripped, count); });
        MORV_REQUIRE(failed == (pieces.size() < count));
        if (failed)
            continue;
        MORV_REQUIRE(stripped.size() == pieces.size());
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            QString expected = pieces[i];
            if (i < count)
                expected.remove(u'"');
            MORV_REQUIRE(stripped[i] == expected);
        }
    }

    QStringList address;
    const bool failed = throwsFailure([&] { address = decodeAddressLine(raw); });
    MORV_REQUIRE(failed == (pieces.size() < addressFieldCount));
    if (!failed) {
        QStringList expected = pieces;
        stripQuotes(expected, addressFieldCount);
        MORV_REQUIRE(address == expected);
        // The deferral file holds the fixed-up bytes; decoding them again gives the same.
        MORV_REQUIRE(decodeAddressLine(fixUpCodePage(raw)) == address);
    }
}

void checkKey(const QString& field)
{
    const std::optional<qint32> key = convertKey(field);
    MORV_REQUIRE(key == referenceKey(field));
    if (!key)
        return;
    // The number forms that carry a key into lookups and markers read back as the key.
    MORV_REQUIRE(convertKey(withSignPosition(*key)) == key);
    MORV_REQUIRE(convertKey(formatZero(*key)) == key);
    MORV_REQUIRE(convertKey(plainDecimal(*key)) == key);
}

void checkDate(const QString& text)
{
    CountingInteraction interaction;
    const QDate date = convertDate(text, interaction);
    MORV_REQUIRE(date.isValid());
    MORV_REQUIRE(interaction.messages == 0);
    if (text.size() != 8) {
        MORV_REQUIRE(date == noDate());
        MORV_REQUIRE(interaction.beeps == 0);
        return;
    }
    const std::optional<QDate> expected = referenceDate(text);
    if (expected) {
        MORV_REQUIRE(date == *expected);
        MORV_REQUIRE(interaction.beeps == 0);
    } else {
        MORV_REQUIRE(date == noDate());
        MORV_REQUIRE(interaction.beeps == 1);
    }
}

void checkCounter(const QString& text)
{
    QString next;
    if (throwsFailure([&] { next = incrementedCounter(text); }))
        return;
    bool ok = false;
    const double value = QLocale::c().toDouble(next, &ok);
    MORV_REQUIRE(ok && std::isfinite(value));
    const std::optional<QString> digits = significantDigits(trimmedOfBlanks(text));
    if (digits && digits->size() <= 15)
        MORV_REQUIRE(next == QString::number(digits->toLongLong() + 1));
}

// The line behind padding that holds no quote: its separators lie padding bytes further on.
void checkSeparatorCount(const QByteArray& line, const QList<qsizetype>& places, qsizetype padding)
{
    const bool overflow =
        !places.isEmpty() && padding + places.last() + 1 > largestSeparatorPosition;
    // Kept from input to input: a fresh 32 KB buffer each time costs more than the count.
    static QByteArray padded;
    padded.fill('x', padding);
    padded.append(line);
    int count = -1;
    const bool failed = throwsFailure([&] { count = countSeparators(padded); });
    MORV_REQUIRE(failed == overflow);
    if (!failed)
        MORV_REQUIRE(count == places.size());
}

void checkLineReader(const QByteArray& content)
{
    static QTemporaryDir dir;
    MORV_REQUIRE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("export"));
    {
        // Overwritten and then cut rather than truncated first: some file systems write a
        // file truncated to nothing out to the disk when it is closed again.
        QFile file(path);
        MORV_REQUIRE(file.open(QIODevice::ReadWrite));
        MORV_REQUIRE(file.write(content) == content.size());
        MORV_REQUIRE(file.resize(content.size()));
    }

    // Bytes 0x1A at the very end mark the end of the file, as DOS programs wrote it: they
    // belong to no line.
    qsizetype end = content.size();
    while (end > 0 && content[end - 1] == '\x1A')
        --end;
    const QByteArray text = content.left(end);
    const QList<QByteArray> expected = referenceLines(text);
    LineReader reader(path);
    MORV_REQUIRE(reader.size() == text.size());
    QByteArray line;
    qsizetype n = 0;
    while (reader.readLine(line)) {
        MORV_REQUIRE(n < expected.size());
        MORV_REQUIRE(line == expected[n]);
        ++n;
        MORV_REQUIRE(reader.lineNumber() == n);
        MORV_REQUIRE(reader.bytesRead() <= text.size());
    }
    MORV_REQUIRE(n == expected.size());
    MORV_REQUIRE(reader.bytesRead() == text.size());
    MORV_REQUIRE(!reader.readLine(line));
    reader.close();
    reader.close();
    MORV_REQUIRE(!reader.readLine(line));
}

} // namespace

} // namespace morv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace morv;
    using namespace morv::fuzz;

    const QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));
    const unsigned char first = size > 0 ? data[0] : 0;
    const QString utf16(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));

    checkCodePage(raw);
    checkWindows1252(raw, utf16);
    checkDecoding(raw);

    // Keys, dates and counters: the whole input, its first eight characters, its first field
    // and each of its first lines, so that a seed can hold many of them.
    const QString text = decodeWindows1252(fixUpCodePage(raw));
    QStringList candidates = {text, utf16, text.left(8), utf16.left(8),
                              splitAtSeparators(text).value(0).remove(u'"')};
    candidates += QString(text).replace(u'\n', u'\r').split(u'\r').mid(0, 32);
    for (const QString& candidate : std::as_const(candidates)) {
        checkKey(candidate);
        checkDate(candidate);
        checkCounter(candidate);
    }

    const QList<qsizetype> separators = referenceSeparators(raw);
    checkSeparatorCount(raw, separators, 0);
    // The same bytes moved to just before the 16-bit position limit, so that separators
    // fall on both sides of it.
    checkSeparatorCount(raw, separators, largestSeparatorPosition - 96 + first % 128);

    // One input in four is moved to the end of the reader's first chunk, so that line ends
    // and CR LF pairs fall across the chunk boundary.
    if (first % 4 == 1) {
        static QByteArray shifted;
        shifted.fill('x', LineReader::chunkBytes - first / 4);
        shifted.append(raw);
        checkLineReader(shifted);
    } else {
        checkLineReader(raw);
    }
    return 0;
}
