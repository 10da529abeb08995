#pragma once

#include "ConversionHost.h"
#include "Failure.h"
#include "RecordingInteraction.h"

#include <QStringList>
#include <functional>

namespace morv::test {

// A front end for the conversion run that keeps everything a person would have seen: the
// log list, the counters, the reports. Its input check accepts whatever it is given unless
// told to refuse.
class TestHost : public ConversionHost {
public:
    struct Report {
        int number;
        QString description;
        QString module;
        QString procedure;
    };
    struct Skipped {
        QString file;
        qint64 lineNumber;
        SkipReason reason;
        QByteArray raw;
    };

    bool checkInput() override
    {
        ++inputChecks;
        return inputValid;
    }
    qint32 selectedCompanyId() const override { return companyId; }
    QString addressPath() const override { return addresses; }
    QString vehiclePath() const override { return vehicles; }
    QString workFolder() const override { return folder; }
    void writeLog(const QString& text) override
    {
        log.append(text);
        if (onLog)
            onLog(text);
    }
    void clearLog() override { log.clear(); }
    QString counterText(Counter counter) const override
    {
        return counter == Counter::Addresses ? countA : countF;
    }
    void setCounterText(Counter counter, const QString& text) override
    {
        (counter == Counter::Addresses ? countA : countF) = text;
    }
    void setConversionRunning(bool on) override { running = on; }
    bool isConversionRunning() const override { return running; }
    void reportError(const Failure& failure, const QString& module,
                     const QString& procedure) override
    {
        reports.append({failure.number(), failure.description(), module, procedure});
    }
    UserInteraction& interaction() override { return user; }
    void lineSkipped(const QString& file, qint64 lineNumber, SkipReason reason,
                     const QByteArray& raw) override
    {
        skipped.append({file, lineNumber, reason, raw});
    }
    void lineRepeated(const LineResult& line, const QByteArray& raw) override
    {
        repeated.append({line, raw});
    }
    void lineSetAside(const LineResult& line, const QByteArray& raw) override
    {
        setAside.append({line, raw});
    }
    void linesDecided(const QList<LineResult>& lines) override
    {
        decided.append(lines);
        if (onDecided)
            onDecided(lines);
    }
    void progress(int phase, qint64, qint64, qint64) override
    {
        if (onProgress)
            onProgress(phase);
    }

    bool inputValid = true;
    int inputChecks = 0;
    qint32 companyId = 3;
    QString addresses;
    QString vehicles;
    QString folder;
    QStringList log;
    QString countA = QStringLiteral("0");
    QString countF = QStringLiteral("0");
    bool running = false;
    QList<Report> reports;
    QList<Skipped> skipped;
    QList<std::pair<LineResult, QByteArray>> repeated;
    QList<std::pair<LineResult, QByteArray>> setAside;
    QList<LineResult> decided;
    RecordingInteraction user;
    std::function<void(const QString&)> onLog;
    // The lines of each stored batch, as a front end writes them to its report.
    std::function<void(const QList<LineResult>&)> onDecided;
    // A front end that is going throws here, as the window's host does.
    std::function<void(int phase)> onProgress;
};

} // namespace morv::test
