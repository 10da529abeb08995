#include "ExportFileScan.h"

#include "ExportLine.h"
#include "Failure.h"

#include <QDir>
#include <QFile>
#include <array>

namespace morv {

namespace {

constexpr qint64 chunkBytes = 64 * 1024;

// What a byte can be for the scan; most bytes are none of it.
enum ByteKind : unsigned char {
    Plain = 0,
    CarriageReturn = 1,
    LineFeed = 2,
    High = 4,          // 0x80 and above: part of a UTF-8 sequence, or a letter of the old forms
    WindowsLetter = 8, // Ä Ö Ü ä ö ü ß at their Windows-1252 places
    FixedUp = 16,      // read by the fix-up as a German letter, a character of its own in 1252
};

constexpr std::array<unsigned char, 256> byteKinds()
{
    std::array<unsigned char, 256> kinds{};
    kinds['\r'] = CarriageReturn;
    kinds['\n'] = LineFeed;
    for (int b = 0x80; b < 0x100; ++b)
        kinds[b] = High;
    for (int b : {0xC4, 0xD6, 0xDC, 0xE4, 0xF6, 0xFC, 0xDF})
        kinds[b] |= WindowsLetter;
    // 0x81, the seventh byte of the fix-up, has no character in Windows-1252.
    for (int b : {0x84, 0x8E, 0x94, 0x99, 0x9A, 0xE1})
        kinds[b] |= FixedUp;
    return kinds;
}

constexpr std::array<unsigned char, 256> kinds = byteKinds();

// Whether a character can stand in a file of the old system once an editor has saved it as
// UTF-8: one of Windows-1252 (the five bytes it leaves undefined carried over as the control
// characters of their number, as Windows does) or of the DOS code page 850 the German letters
// come from. Bytes of Windows-1252 that are valid UTF-8 only by chance (Ä, Ö, Ü or ß followed
// by € „ “ ’ – ° §) decode to letters of other scripts: Ā…Ŀ, Hebrew, Syriac, NKo.
bool oldSystemCharacter(char32_t c)
{
    static const QString windowsHigh = [] {
        QByteArray bytes;
        for (int b = 0x80; b < 0xA0; ++b)
            bytes.append(char(b));
        return decodeWindows1252(bytes);
    }();
    if (c >= 0xA0 && c <= 0xFF)
        return true;
    if (c <= 0xFFFF && windowsHigh.contains(QChar(char16_t(c))))
        return true;
    // Of code page 850 besides: dotless i, double low line, the box and block characters.
    return c == 0x0131 || c == 0x2017 || (c >= 0x2500 && c <= 0x25A0);
}

// A UTF-8 decoder that only tells whether the bytes so far can be UTF-8, and which character
// the last byte completed.
class Utf8Check {
public:
    bool possible() const { return possible_ && pending_ == 0; }
    bool stillPossible() const { return possible_; }
    void take(unsigned char b)
    {
        completed_ = false;
        if (pending_ == 0 && b < 0x80)
            return;
        if (pending_ > 0) {
            if (b < lower_ || b > upper_) {
                possible_ = false;
                return;
            }
            --pending_;
            lower_ = 0x80;
            upper_ = 0xBF;
            character_ = (character_ << 6) | (b & 0x3F);
            completed_ = pending_ == 0;
            return;
        }
        // The lead byte says how many follow; the bounds exclude overlong forms, surrogates
        // and numbers beyond U+10FFFF.
        if (b >= 0xC2 && b <= 0xDF) {
            pending_ = 1;
            character_ = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            pending_ = 2;
            character_ = b & 0x0F;
            if (b == 0xE0)
                lower_ = 0xA0;
            if (b == 0xED)
                upper_ = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            pending_ = 3;
            character_ = b & 0x07;
            if (b == 0xF0)
                lower_ = 0x90;
            if (b == 0xF4)
                upper_ = 0x8F;
        } else {
            possible_ = false;
        }
    }
    // Whether the last byte taken completed a character, and which.
    bool completed() const { return completed_; }
    char32_t character() const { return character_; }

private:
    bool possible_ = true;
    bool completed_ = false;
    int pending_ = 0;
    unsigned char lower_ = 0x80;
    unsigned char upper_ = 0xBF;
    char32_t character_ = 0;
};

} // namespace

ExportFileScan scanExportFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw Failure(FailureNumber::FileAccess,
                      QStringLiteral("Die Datei %1 kann nicht zum Lesen geöffnet werden (%2)")
                          .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    ExportFileScan scan;
    Utf8Check utf8;
    qint64 line = 1;
    qint64 sequenceLine = 0;
    bool afterCarriageReturn = false;
    QByteArray chunk(chunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(chunk.data(), chunkBytes);
        if (got < 0) {
            throw Failure(FailureNumber::FileAccess,
                          QStringLiteral("Die Datei %1 kann nicht gelesen werden (%2)")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
        }
        if (got == 0)
            break;
        const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.constData());
        for (qint64 i = 0; i < got; ++i) {
            const unsigned char b = bytes[i];
            const unsigned char kind = kinds[b];
            if (kind == Plain) {
                afterCarriageReturn = false;
                if (utf8.stillPossible())
                    utf8.take(b);
                continue;
            }
            if (kind & (CarriageReturn | LineFeed)) {
                if (kind == CarriageReturn || !afterCarriageReturn)
                    ++line;
                afterCarriageReturn = kind == CarriageReturn;
                if (utf8.stillPossible())
                    utf8.take(b);
                continue;
            }
            afterCarriageReturn = false;
            if ((kind & WindowsLetter) && scan.windowsLetterLine == 0)
                scan.windowsLetterLine = line;
            if ((kind & FixedUp) && scan.fixedUpByteLine == 0) {
                scan.fixedUpByteLine = line;
                scan.fixedUpByte = b;
            }
            if (utf8.stillPossible()) {
                if (b >= 0xC0)
                    sequenceLine = line;
                utf8.take(b);
                // Told by the first character a file of the old system can hold.
                if (utf8.completed() && scan.utf8Character.isEmpty() &&
                    oldSystemCharacter(utf8.character())) {
                    const char32_t character = utf8.character();
                    scan.utf8Character = QString::fromUcs4(&character, 1);
                    scan.utf8Line = sequenceLine;
                }
            }
        }
        // Nothing more to learn from the rest of the file.
        if (!utf8.stillPossible() && scan.mixesLetterForms())
            break;
    }
    if (!utf8.possible()) {
        scan.utf8Line = 0;
        scan.utf8Character.clear();
    }
    return scan;
}

} // namespace morv
