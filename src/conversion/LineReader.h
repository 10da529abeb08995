#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace morv {

// Reads an export file line by line as bytes, streamed: a line ends at CR, optionally
// followed by LF; a file ending in CR LF has no empty line after it.
class LineReader {
public:
    // Throws a Failure when the file cannot be opened for reading.
    explicit LineReader(const QString& path);

    // The next line without its ending; false at the end of the file. Throws a Failure when
    // the file cannot be read or a line is longer than maxLineBytes.
    bool readLine(QByteArray& line);
    qint64 bytesRead() const { return consumed_; }
    qint64 size() const { return size_; }
    // 1-based number of the line last returned.
    qint64 lineNumber() const { return lineNumber_; }
    void close();

    static constexpr qint64 maxLineBytes = 16 * 1024 * 1024;

private:
    QFile file_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    qint64 consumed_ = 0;
    qint64 size_ = 0;
    qint64 lineNumber_ = 0;
    bool eof_ = false;
};

} // namespace morv
