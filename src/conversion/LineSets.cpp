#include "LineSets.h"

#include "ExportLine.h"
#include "Failure.h"
#include "IdGenerator.h"
#include "LineAccounting.h"
#include "LineTransactions.h"
#include "RunStatistics.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace morv {

namespace {
const QString lineByLineText =
    QStringLiteral("Die Datenbank lehnt Anweisungen für mehrere Zeilen wiederholt ab, die übrigen "
                   "Zeilen von %1 werden einzeln konvertiert. Grund: %2");

// A stored set's log lines go out together, however the accounting of its lines ends.
class LogFlushesHeld {
public:
    explicit LogFlushesHeld(ConversionHost& host) : host_(host) { host_.holdLogFlushes(true); }
    ~LogFlushesHeld() { host_.holdLogFlushes(false); }
    LogFlushesHeld(const LogFlushesHeld&) = delete;
    LogFlushesHeld& operator=(const LogFlushesHeld&) = delete;

private:
    ConversionHost& host_;
};
} // namespace

qint64 PassFrame::setAside(qsizetype pending) const
{
    return setAsideBefore + stats.setAside + pending;
}

LineSets::LineSets(PassFrame& frame, LineByLine lineByLine, qsizetype maxLines)
    : frame_(frame), lineByLine_(std::move(lineByLine)), maxLines_(std::max<qsizetype>(maxLines, 1))
{
}

bool LineSets::take(const SetLine& line)
{
    if (lineByLineFromNow_)
        return false;
    if (!prepare(line)) {
        convertSet();
        return false;
    }
    lines_.append(line);
    bytes_ += line.raw.size();
    if (lines_.size() >= maxLines_ || bytes_ >= maxBytes)
        convertSet();
    return true;
}

void LineSets::finish()
{
    convertSet();
}

void LineSets::discard()
{
    clear();
}

void LineSets::clear()
{
    lines_.clear();
    bytes_ = 0;
    effects_.clear();
    clearPrepared();
}

void LineSets::convertSet()
{
    if (lines_.isEmpty())
        return;
    std::optional<Failure> failure;
    const bool stored = storeSet(failure);
    if (failure && failure->isLockConflict()) {
        // Another client's locks, not the set, are the cause: the whole batch is given up and
        // done again, or the run ends with the reason.
        frame_.lineInHand.reset();
        throw *failure;
    }
    if (stored)
        accountStoredSet();
    else
        convertLineByLine(failure);
}

bool LineSets::storeSet(std::optional<Failure>& failure)
{
    beginUnit(frame_, lines_.first(), frame_.stats);
    try {
        // A set that looked up without the write lock and then writes is done again from its
        // start under the lock, as a line is; nothing of it is shown yet.
        if (!frame_.units.runUnit([this] { return convert(); },
                                  [this] {
                                      effects_.clear();
                                      frame_.rowContext.ids.forgetReserved();
                                  }))
            return false;
    } catch (const Failure& f) {
        failure = f;
        return false;
    }
    try {
        // Nothing is shown yet, so the lines can still be done again one by one.
        frame_.units.endUnit(lines_.size(), imported());
    } catch (const Failure& f) {
        failure = f;
        return false;
    }
    return true;
}

void LineSets::convertLineByLine(const std::optional<Failure>& failure)
{
    // Numbers the set took but did not use are the lines' again.
    frame_.rowContext.ids.forgetReserved();
    if (!frame_.units.undoUnit()) {
        Q_ASSERT(failure);
        frame_.lineInHand.reset();
        throw *failure;
    }
    if (failure)
        frame_.host.setRefused(*failure);
    const QList<SetLine> lines = lines_;
    clear();
    for (const SetLine& line : lines)
        lineByLine_(line);
    // No line met the failure: it was the set's, and its lines are stored all the same.
    // Should sets keep failing, the rest of the pass goes line by line.
    if (failure && ++failedSets_ >= failedSetsBeforeLineByLine) {
        lineByLineFromNow_ = true;
        frame_.output.writeLog(
            lineByLineText.arg(QDir::toNativeSeparators(frame_.path), failure->description()));
    }
}

void LineSets::accountStoredSet()
{
    const qint64 counted = imported();
    // The lines go to the front end, and into the counter, once their batch is stored.
    {
        LogFlushesHeld held(frame_.host);
        for (qsizetype i = 0; i < lines_.size(); ++i) {
            ++frame_.stats.lines;
            account(i);
        }
    }
    const qint64 lastLine = lines_.last().number;
    const qint64 bytesRead = lines_.last().bytesRead;
    clear();
    // Only once every stored line of the set is logged and tallied: a front end that is going
    // ends the run here, and the lines keep their log lines and their rows in the report.
    frame_.host.progress(frame_.phase, lastLine, bytesRead, frame_.size);
    if (counted > 0)
        frame_.host.interaction().processPendingEvents();
}

AddressLineSets::AddressLineSets(PassFrame& frame, LineByLine lineByLine, qsizetype maxLines)
    : LineSets(frame, std::move(lineByLine), maxLines)
{
}

bool AddressLineSets::prepare(const SetLine& line)
{
    Prepared p;
    p.fixed = fixUpCodePage(line.raw);
    p.fields = decodeAddressPieces(p.fixed);
    if (p.fields.size() < addressFieldCount) {
        // Not a record: in the second pass the line-by-line path ends the run at it.
        if (!frame_.check)
            return false;
        p.misfits = QStringList{BadLines::tooFewFields(p.fields.size())};
    } else {
        p.key = convertKey(p.fields.at(0));
        if (p.key && frame_.check)
            p.misfits = frame_.check->misfits(p.fields);
    }
    if (!p.misfits.isEmpty()) {
        // A bad line the run does not set aside ends it on the line-by-line path, the set
        // before it stored.
        if (!frame_.badLines.setsAside(frame_.setAside(setAside_)))
            return false;
        ++setAside_;
    }
    prepared_.append(std::move(p));
    return true;
}

void AddressLineSets::clearPrepared()
{
    prepared_.clear();
    outcomes_.clear();
    setAside_ = 0;
}

bool AddressLineSets::convert()
{
    QList<AddressSetLine> lines;
    lines.reserve(prepared_.size());
    for (qsizetype i = 0; i < prepared_.size(); ++i) {
        const Prepared& p = prepared_.at(i);
        if (p.key && p.misfits.isEmpty())
            lines.append(AddressSetLine{i, *p.key, &p.fields, &p.fixed});
    }
    QByteArray deferred;
    std::optional<QList<AddressSetOutcome>> outcomes = sets_.convert(
        lines, frame_.pass(), frame_.companyId, frame_.rowContext, effects_, deferred);
    if (!outcomes)
        return false;
    if (!deferred.isEmpty()) {
        QFile* file = frame_.deferral;
        const qint64 at = file ? file->pos() : 0;
        if (!file || file->write(deferred) != deferred.size()) {
            // Taken back, so that the lines done again one by one write their own.
            if (file && file->resize(at))
                file->seek(at);
            throw Failure(FailureNumber::FileAccess,
                          QStringLiteral("Die Datei addrtemp konnte nicht geschrieben werden"));
        }
    }
    outcomes_.fill(AddressSetOutcome{}, prepared_.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        outcomes_[lines.at(i).at] = outcomes->at(i);
    return true;
}

void AddressLineSets::account(qsizetype i)
{
    const SetLine& line = lines_.at(i);
    const Prepared& p = prepared_.at(i);
    const qint64 addressLine =
        frame_.pass() == 0 ? line.number : frame_.deferredFrom.value(line.number - 1, line.number);
    LineResult result{frame_.addressFile,    addressLine,  p.fields.value(0),
                      LineOutcome::Imported, std::nullopt, addressName(p.fields)};
    if (!p.misfits.isEmpty()) {
        accountSetAsideLine(frame_, line, std::move(result), p.misfits);
        return;
    }
    if (!p.key) {
        accountRejectedLine(frame_, line, SkipReason::KeyNotNumeric, std::move(result));
        return;
    }
    effects_.show(i, frame_.host);
    const AddressSetOutcome& outcome = outcomes_.at(i);
    accountAddressLine(frame_, line, std::move(result), *p.key, outcome.outcome, outcome.addressKey,
                       outcome.reKeyed);
}

qint64 AddressLineSets::imported() const
{
    qint64 n = 0;
    for (const AddressSetOutcome& outcome : outcomes_)
        n += outcome.outcome == IdentityOutcome::Import ? 1 : 0;
    return n;
}

VehicleLineSets::VehicleLineSets(PassFrame& frame, LineByLine lineByLine, qsizetype maxLines,
                                 VehicleLineImporter& vehicles)
    : LineSets(frame, std::move(lineByLine), maxLines), vehicles_(vehicles)
{
}

bool VehicleLineSets::prepare(const SetLine& line)
{
    QStringList fields = splitVehicleLine(line.raw);
    QStringList misfits;
    // A line cut at the reader's limit cannot have six fields, whatever its start has.
    if (!line.cut && fields.size() == vehicleFieldCount) {
        stripQuotes(fields, vehicleFieldCount);
        if (frame_.check)
            misfits = frame_.check->misfits(fields);
        if (misfits.isEmpty())
            valid_.append(VehicleSetLine{lines_.size(), fields});
        else if (!frame_.badLines.setsAside(frame_.setAside(setAside_)))
            return false; // the run ends at it on the line-by-line path
        else
            ++setAside_;
    } else {
        // Key and plate as far as the line has them.
        stripQuotes(fields, std::min<int>(fields.size(), 2));
    }
    fields_.append(std::move(fields));
    misfits_.append(std::move(misfits));
    return true;
}

void VehicleLineSets::clearPrepared()
{
    valid_.clear();
    fields_.clear();
    outcomes_.clear();
    misfits_.clear();
    setAside_ = 0;
}

bool VehicleLineSets::convert()
{
    VehicleSetContext set{frame_.rowContext, frame_.host.interaction(), effects_, frame_.companyId,
                          frame_.staffId};
    const std::optional<QList<VehicleSetOutcome>> outcomes = vehicles_.importVehicles(valid_, set);
    if (!outcomes)
        return false;
    outcomes_.fill(std::nullopt, lines_.size());
    for (qsizetype i = 0; i < valid_.size(); ++i)
        outcomes_[valid_.at(i).at] = outcomes->at(i);
    return true;
}

void VehicleLineSets::account(qsizetype i)
{
    const SetLine& line = lines_.at(i);
    const QStringList& fields = fields_.at(i);
    LineResult result{frame_.path,           line.number,  fields.value(0),
                      LineOutcome::Imported, std::nullopt, fields.value(1)};
    if (!misfits_.at(i).isEmpty()) {
        accountSetAsideLine(frame_, line, std::move(result), misfits_.at(i));
        return;
    }
    if (!outcomes_.at(i)) {
        accountRejectedLine(
            frame_, line, line.cut ? SkipReason::VehicleLineTooLong : SkipReason::VehicleFieldCount,
            std::move(result));
        return;
    }
    effects_.show(i, frame_.host);
    accountVehicleLine(frame_, line, std::move(result), outcomes_.at(i)->outcome,
                       outcomes_.at(i)->vehicleKey);
}

qint64 VehicleLineSets::imported() const
{
    qint64 n = 0;
    for (const std::optional<VehicleSetOutcome>& outcome : outcomes_)
        n += outcome && outcome->outcome == VehicleOutcome::Imported ? 1 : 0;
    return n;
}

} // namespace morv
