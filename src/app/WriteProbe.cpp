#include "WriteProbe.h"

#include "ConversionHost.h"
#include "ConversionRun.h"
#include "DbConnection.h"
#include "Failure.h"
#include "IdGenerator.h"
#include "UserInteraction.h"
#include "VehicleImport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace morv {

namespace {

const QString addressFileName = QStringLiteral("DebiAddr");
const QString vehicleFileName = QStringLiteral("DebiFzg");
const QString otherRunText =
    QStringLiteral("Eine andere Konvertierung oder Rücknahme läuft auf dieser Datenbank");

// A line as the old system writes it: every field in double quotes, separated by commas.
QByteArray exportLine(const QStringList& fields)
{
    QByteArray line;
    for (const QString& field : fields) {
        if (!line.isEmpty())
            line += ',';
        line += '"' + field.toLatin1() + '"';
    }
    return line + "\r\n";
}

// An address with one contact person, and a vehicle of it: a row for each of the nine tables.
QByteArray addressLine(qint32 key)
{
    return exportLine({QString::number(key), QString(), QString(), QStringLiteral("MORVTOORB"),
                       QStringLiteral("Herr"), QStringLiteral("Probe"),
                       QStringLiteral("Schreibprobe"), QString(), QStringLiteral("Probestr. 1"),
                       QStringLiteral("12345"), QStringLiteral("Probestadt"), QString(), QString(),
                       QString(), QString()});
}

QByteArray vehicleLine(qint32 key)
{
    return exportLine({QString::number(key), QStringLiteral("PROBE 1"),
                       QStringLiteral("Probe Wagen"), QString(), QStringLiteral("MORVTOORBPROBE"),
                       QStringLiteral("01012000")});
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Nothing here waits for a person. A run looks for the person's events once it has begun, and
// before that only while it waits for another run's lock: the test does not wait.
class ProbeInteraction : public UserInteraction {
public:
    void showMessage(const QString&, const QString&, MessageIcon) override {}
    void beep() override {}
    void setBusyCursor(bool) override {}
    void processPendingEvents() override
    {
        if (!begun) {
            waitedForOtherRun = true;
            throw Failure(FailureNumber::Interrupted, otherRunText);
        }
    }

    bool begun = false;
    bool waitedForOtherRun = false;
};

// The trial run's front end: its inputs are the test lines, what it says is kept.
class ProbeHost : public ConversionHost {
public:
    ProbeHost(qint32 company, const QString& folder) : company_(company), folder_(folder) {}

    bool checkInput() override { return true; }
    qint32 selectedCompanyId() const override { return company_; }
    QString addressPath() const override { return QDir(folder_).filePath(addressFileName); }
    QString vehiclePath() const override { return QDir(folder_).filePath(vehicleFileName); }
    QString workFolder() const override { return folder_; }
    void writeLog(const QString& text) override { result.log.append(withoutFolder(text)); }
    void clearLog() override { result.log.clear(); }
    QString counterText(Counter counter) const override
    {
        return counter == Counter::Addresses ? countA_ : countF_;
    }
    void setCounterText(Counter counter, const QString& text) override
    {
        (counter == Counter::Addresses ? countA_ : countF_) = text;
    }
    void setConversionRunning(bool running) override { running_ = running; }
    bool isConversionRunning() const override { return running_; }
    void reportError(const Failure& failure, const QString&, const QString&) override
    {
        result.failure = withoutFolder(failure.description());
    }
    void lineSetAside(const LineResult& line, const QByteArray&) override
    {
        if (result.setAside.isEmpty())
            result.setAside = line.reason;
    }
    UserInteraction& interaction() override { return interaction_; }
    void runStarted() override { interaction_.begun = true; }
    void setRefused(const Failure& reason) override
    {
        if (result.setRefusal.isEmpty())
            result.setRefusal = reason.description();
    }

    bool waitedForOtherRun() const { return interaction_.waitedForOtherRun; }
    // The files' place is that of the test's own temporary files.
    QString withoutFolder(QString text) const
    {
        return text.replace(QDir::toNativeSeparators(folder_) + QDir::separator(), QString());
    }

    WriteProbeResult result;

private:
    qint32 company_;
    QString folder_;
    ProbeInteraction interaction_;
    QString countA_ = QStringLiteral("0");
    QString countF_ = QStringLiteral("0");
    bool running_ = false;
};

WriteProbeResult::Outcome outcomeOf(RunOutcome outcome, const ProbeHost& host,
                                    const RunStatistics& statistics)
{
    using Outcome = WriteProbeResult::Outcome;
    switch (outcome) {
    case RunOutcome::Completed:
        return statistics.addressPass1.imported == 1 && statistics.vehicles.imported == 1
                   ? Outcome::Written
                   : Outcome::NotWritten;
    case RunOutcome::Stopped:
        return host.waitedForOtherRun() ? Outcome::OtherRun : Outcome::Failed;
    case RunOutcome::Failed:
        return Outcome::Failed;
    case RunOutcome::NotStarted:
        break;
    }
    return Outcome::NotStarted;
}

} // namespace

WriteProbeResult writeProbe(DbConnection& connection, qint32 company, const Clock& clock)
{
    IdGenerator ids;
    // Outside a transaction this locks nothing: the number a new address would get.
    const qint32 key =
        ids.newId(connection, QStringLiteral("Adress"), QStringLiteral("AdreAddrId"));
    const QTemporaryDir folder;
    ProbeHost host(company, folder.path());
    host.result.key = key;
    if (!folder.isValid() || !writeFile(host.addressPath(), addressLine(key)) ||
        !writeFile(host.vehiclePath(), vehicleLine(key))) {
        host.result.outcome = WriteProbeResult::Outcome::Failed;
        host.result.failure =
            QStringLiteral("Die Dateien der Schreibprobe können im temporären Ordner %1 nicht "
                           "angelegt werden")
                .arg(QDir::toNativeSeparators(QDir::tempPath()));
        return host.result;
    }
    VehicleImport vehicles;
    ConversionRun run(connection, ids, clock, host, vehicles);
    run.setTrialRun(true);
    const RunOutcome outcome = run.run();
    host.result.outcome = outcomeOf(outcome, host, run.statistics());
    return host.result;
}

} // namespace morv
