#pragma once

#include "BatchConverter.h"
#include "ExportFixture.h"
#include "RunRecordFiles.h"
#include "TestDatabase.h"

#include "../shell/ShellFixture.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>
#include <cstdio>

namespace morv::test {

// Captures what a stream received, as text.
class CapturedStream {
public:
    // A file of its own in the temporary folder rather than tmpfile(): on Windows that makes its
    // files in the drive's root under names test programs running side by side may both take,
    // and then gives none.
    CapturedStream()
        : path_(QDir::temp().filePath(QStringLiteral("morv-stream-%1.txt")
                                          .arg(QUuid::createUuid().toString(QUuid::Id128)))),
          file_(std::fopen(QFile::encodeName(path_).constData(), "w+b"))
    {
        if (!file_)
            qFatal("no file for a captured stream: %s", qPrintable(path_));
    }
    ~CapturedStream()
    {
        std::fclose(file_);
        QFile::remove(path_);
    }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;
    std::FILE* file() const { return file_; }
    QByteArray bytes() const
    {
        std::fflush(file_);
        const long size = std::ftell(file_);
        QByteArray out(size, '\0');
        std::rewind(file_);
        if (size > 0 && std::fread(out.data(), 1, size_t(size), file_) != size_t(size))
            out.clear();
        std::fseek(file_, 0, SEEK_END);
        return out;
    }
    QString text() const { return QString::fromUtf8(bytes()); }
    QStringList lines() const { return text().split(u'\n', Qt::SkipEmptyParts); }

private:
    QString path_;
    std::FILE* file_;
};

// An Orb database with company 3 and staff 77, the setting pointing at it, export files and
// a work folder, and morvtoorb-batch run in-process.
struct BatchFixture {
    BatchFixture()
    {
        db.addCompany(3, QStringLiteral("Werkstatt Nord"));
        db.addStaff(77, 3, true);
        settings.setConnectString(db.connectString());
        addresses = QDir(db.folder()).filePath(QStringLiteral("DebiAddr"));
        vehicles = QDir(db.folder()).filePath(QStringLiteral("DebiFzg"));
        work = QDir(db.folder()).filePath(QStringLiteral("work"));
        QDir().mkpath(work);
        // A vehicle whose owner no test converts.
        writeFile(vehicles, joinLines({VehicleFields{QStringLiteral("999")}.line()}));
    }

    // With no arguments, the conversion of the fixture's files into its work folder.
    int run(const QStringList& extra = {}, const QByteArray& input = {})
    {
        if (!extra.isEmpty())
            return runArguments(extra, input);
        return runArguments({QStringLiteral("--company"), QStringLiteral("3"),
                             QStringLiteral("--addresses"), addresses, QStringLiteral("--vehicles"),
                             vehicles, QStringLiteral("--work-dir"), work},
                            input);
    }

    // Exactly these arguments after the program's name.
    int runArguments(const QStringList& arguments, const QByteArray& input = {})
    {
        out = std::make_unique<CapturedStream>();
        err = std::make_unique<CapturedStream>();
        CapturedStream in;
        std::fwrite(input.constData(), 1, size_t(input.size()), in.file());
        std::rewind(in.file());
        return runBatchConverter(QStringList{QStringLiteral("morvtoorb-batch")} + arguments, work,
                                 out->file(), err->file(), in.file());
    }

    QString workFile(const char* name) const { return QDir(work).filePath(QLatin1String(name)); }
    // The folder of the last run's record, as its stderr names it ("Berichte: …"); empty when
    // it names none.
    QString runFolder() const
    {
        const QStringList lines = err ? err->lines() : QStringList();
        for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
            if (line->startsWith(reportsLinePrefix()))
                return QDir::fromNativeSeparators(line->mid(reportsLinePrefix().size()));
        }
        return QString();
    }
    QString runFile(const char* name) const
    {
        return QDir(runFolder()).filePath(QLatin1String(name));
    }
    static QString reportsLinePrefix() { return QStringLiteral("Berichte: "); }

    SettingsSandbox settings;
    TestDatabase db;
    QString addresses;
    QString vehicles;
    QString work;
    std::unique_ptr<CapturedStream> out;
    std::unique_ptr<CapturedStream> err;
};

} // namespace morv::test
