#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace morv {

// Reads an export file line by line as bytes, streamed: a line ends at CR, optionally
// followed by LF; a file ending in CR LF has no empty line after it. A LF without a CR
// before it is no line end and stays in the line, as in the old program's reading. Bytes 0x1A
// at the very end of the file (the end-of-file mark of DOS programs) are its end, as they were
// to the old program's text reading: they belong to no line.
class LineReader {
public:
    // What becomes of a line longer than maxLineBytes.
    enum class OverLongLine {
        Fail, // readLine throws a Failure naming the file and the line
        Cut,  // readLine gives its first keptBytesOfOverLongLine bytes and reads past the rest
    };

    // Throws a Failure when the file cannot be opened for reading.
    explicit LineReader(const QString& path, OverLongLine overLong = OverLongLine::Fail);

    // The next line without its ending; false at the end of the file. Throws a Failure when
    // the file cannot be read, or a line is longer than maxLineBytes and is not to be cut.
    bool readLine(QByteArray& line);
    // True when the line last returned was longer than maxLineBytes and holds only its start.
    bool lineWasCut() const { return lineWasCut_; }
    qint64 bytesRead() const { return consumed_; }
    // The size of the file without an end-of-file mark: bytesRead() once every line is read.
    qint64 size() const { return size_; }
    // 1-based number of the line last returned.
    qint64 lineNumber() const { return lineNumber_; }
    // Reads on from offset, the first byte of the line after line number lineNumber, as if
    // the lines before it had just been read.
    void rewind(qint64 offset, qint64 lineNumber);
    // Closes the file; safe to call more than once. readLine answers false afterwards.
    void close();

    static constexpr qint64 maxLineBytes = 16 * 1024 * 1024;
    // How much is read from the file at a time.
    static constexpr qint64 chunkBytes = 64 * 1024;
    // How much of a line that is cut is kept.
    static constexpr qint64 keptBytesOfOverLongLine = 1024;

private:
    // Appends the next chunk of the file behind the unread bytes, which move to the front
    // of the buffer first; sets eof_ when the file has no more. Throws on a read error.
    void readChunk();
    // Where the lines end: before the 0x1A bytes that close the file, or -1 without them.
    qint64 endOfText();
    [[noreturn]] void throwLineTooLong() const;
    // The line at pos_, longer than maxLineBytes: fails, or keeps its start and reads on to
    // its end.
    bool overLongLine(QByteArray& line);

    QFile file_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    qint64 consumed_ = 0;
    qint64 size_ = 0;
    // Where the lines end when the file closes with 0x1A bytes; -1 reads to the file's end.
    qint64 end_ = -1;
    qint64 lineNumber_ = 0;
    bool eof_ = false;
    OverLongLine overLong_;
    bool lineWasCut_ = false;
};

} // namespace morv
