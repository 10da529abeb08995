#include "LineReader.h"

#include "Failure.h"
#include "FileInUse.h"

#include <QDir>
#include <algorithm>
#include <cstring>

namespace morv {

namespace {

const QString cannotOpenText =
    QStringLiteral("Die Datei %1 kann nicht zum Lesen geöffnet werden (%2)");
const QString cannotReadText = QStringLiteral("Die Datei %1 kann nicht gelesen werden (%2)");
const QString lineTooLongText = QStringLiteral("Zeile %1 in %2 ist länger als 16 MB");

// The buffer never needs more than the longest allowed line and one chunk behind it.
constexpr qsizetype largestBuffer = LineReader::maxLineBytes + LineReader::chunkBytes;

// What DOS programs wrote after the last byte of a text file (Ctrl+Z).
constexpr char dosEndOfFile = '\x1A';

} // namespace

LineReader::LineReader(const QString& path, OverLongLine overLong)
    : file_(path), overLong_(overLong)
{
    // Unbuffered: the reader keeps its own chunks, a second buffer in QFile would only copy.
    const QIODevice::OpenMode mode = QIODevice::ReadOnly | QIODevice::Unbuffered;
    if (!file_.open(mode))
        throw Failure(
            FailureNumber::FileAccess,
            cannotOpenText.arg(QDir::toNativeSeparators(path), openFailureReason(file_, mode)));
    size_ = file_.size();
    end_ = endOfText();
    if (end_ >= 0)
        size_ = end_;
}

qint64 LineReader::endOfText()
{
    if (size_ == 0 || file_.isSequential())
        return -1;
    const auto readAt = [this](qint64 from, char* into, qint64 count) {
        if (!file_.seek(from) || file_.read(into, count) != count) {
            throw Failure(FailureNumber::FileAccess,
                          cannotReadText.arg(QDir::toNativeSeparators(file_.fileName()),
                                             file_.errorString()));
        }
    };
    // The last byte first: most files have no mark. A file padded with marks is read from
    // the back, a piece at a time.
    constexpr qint64 pieceBytes = 4096;
    char piece[pieceBytes];
    readAt(size_ - 1, piece, 1);
    qint64 end = size_;
    while (piece[0] == dosEndOfFile && end > 0) {
        const qint64 from = std::max<qint64>(0, end - pieceBytes);
        readAt(from, piece, end - from);
        qint64 at = end - from;
        while (at > 0 && piece[at - 1] == dosEndOfFile)
            --at;
        end = from + at;
        if (at > 0)
            break;
    }
    readAt(0, piece, 0);
    return end == size_ ? -1 : end;
}

bool LineReader::readLine(QByteArray& line)
{
    lineWasCut_ = false;
    qsizetype searchFrom = pos_;
    for (;;) {
        const qsizetype cr = buffer_.indexOf('\r', searchFrom);
        if (cr >= 0) {
            const qsizetype length = cr - pos_;
            if (length > maxLineBytes)
                return overLongLine(line);
            // A LF after the CR belongs to the ending, and it may stand in the next chunk.
            if (cr + 1 == buffer_.size() && !eof_) {
                const qsizetype moved = pos_;
                readChunk();
                searchFrom = cr - moved;
                continue;
            }
            qsizetype end = cr + 1;
            if (end < buffer_.size() && buffer_.at(end) == '\n')
                ++end;
            line = QByteArray(buffer_.constData() + pos_, length);
            consumed_ += end - pos_;
            pos_ = end;
            ++lineNumber_;
            return true;
        }

        const qsizetype pending = buffer_.size() - pos_;
        if (pending > maxLineBytes)
            return overLongLine(line);
        if (eof_) {
            if (pending == 0)
                return false;
            // The last line of a file that does not end in a line end.
            line = QByteArray(buffer_.constData() + pos_, pending);
            consumed_ += pending;
            pos_ = buffer_.size();
            ++lineNumber_;
            return true;
        }
        // What has been searched stays searched: go on behind it once the chunk is in.
        searchFrom = pending;
        readChunk();
    }
}

bool LineReader::overLongLine(QByteArray& line)
{
    if (overLong_ == OverLongLine::Fail)
        throwLineTooLong();
    line = QByteArray(buffer_.constData() + pos_, keptBytesOfOverLongLine);
    // The rest is read past chunk by chunk, never held: up to the line's CR and a LF right
    // after it, or to the end of the file.
    for (;;) {
        const qsizetype cr = buffer_.indexOf('\r', pos_);
        if (cr >= 0) {
            consumed_ += cr + 1 - pos_;
            pos_ = cr + 1;
            if (pos_ == buffer_.size() && !eof_)
                readChunk();
            if (pos_ < buffer_.size() && buffer_.at(pos_) == '\n') {
                ++pos_;
                ++consumed_;
            }
            break;
        }
        consumed_ += buffer_.size() - pos_;
        pos_ = buffer_.size();
        if (eof_)
            break;
        readChunk();
    }
    ++lineNumber_;
    lineWasCut_ = true;
    return true;
}

void LineReader::readChunk()
{
    const qsizetype pending = buffer_.size() - pos_;
    if (pos_ > 0) {
        // Moved by hand rather than with remove(), which would only shift the start of the
        // array and make the next resize allocate anew.
        std::memmove(buffer_.data(), buffer_.constData() + pos_, pending);
        buffer_.resize(pending);
        pos_ = 0;
    }
    if (!file_.isOpen()) {
        eof_ = true;
        return;
    }

    const qsizetype needed = pending + chunkBytes;
    if (buffer_.capacity() < needed)
        buffer_.reserve(std::max(needed, std::min(2 * buffer_.capacity(), largestBuffer)));
    buffer_.resize(needed);
    const qint64 wanted =
        end_ < 0 ? chunkBytes : std::clamp<qint64>(end_ - file_.pos(), 0, chunkBytes);
    const qint64 got = wanted == 0 ? 0 : file_.read(buffer_.data() + pending, wanted);
    if (got < 0) {
        buffer_.resize(pending);
        throw Failure(
            FailureNumber::FileAccess,
            cannotReadText.arg(QDir::toNativeSeparators(file_.fileName()), file_.errorString()));
    }
    buffer_.resize(pending + got);
    if (got == 0)
        eof_ = true;
}

void LineReader::throwLineTooLong() const
{
    throw Failure(
        FailureNumber::FileAccess,
        lineTooLongText.arg(lineNumber_ + 1).arg(QDir::toNativeSeparators(file_.fileName())));
}

void LineReader::rewind(qint64 offset, qint64 lineNumber)
{
    if (!file_.seek(offset)) {
        throw Failure(
            FailureNumber::FileAccess,
            cannotReadText.arg(QDir::toNativeSeparators(file_.fileName()), file_.errorString()));
    }
    buffer_.clear();
    pos_ = 0;
    consumed_ = offset;
    lineNumber_ = lineNumber;
    eof_ = false;
    lineWasCut_ = false;
}

void LineReader::close()
{
    file_.close();
    buffer_ = QByteArray();
    pos_ = 0;
    eof_ = true;
}

} // namespace morv
