#pragma once

#include "RunFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace morv::test {

// The nine tables a run writes.
inline const char* const runTables[] = {
    "Adress",    "Ansprechpartner",        "AddrFreiFelder", "AddrToComp",     "Banks",
    "Fahrzeuge", "Fahrzeuge_und_Personen", "Kilometerstand", "Fahr_Freifelder"};

// Everything a run leaves behind that two runs of the same export must agree on.
struct RunSnapshot {
    RunOutcome outcome = RunOutcome::Failed;
    QStringList log;
    QString countA;
    QString countF;
    QStringList reports;
    QStringList skipped;
    QStringList decided;
    int beeps = 0;
    QStringList messages;
    QList<qint64> statistics;
    QByteArray addrtemp;
    QList<QList<QVariantList>> tables;
};

inline QList<qint64> figures(const PhaseStatistics& p)
{
    return {p.lines,   p.imported, p.convertedBefore, p.deferred,       p.reKeyed,
            p.skipped, p.repeated, p.withoutOwner,    p.importedBefore, p.setAside};
}

inline RunSnapshot snapshotOf(const RunFixture& fx, RunOutcome outcome)
{
    RunSnapshot s;
    s.outcome = outcome;
    // A line set aside is logged with its file, which lies in each workspace's own folder.
    for (const QString& line : fx.host.log)
        s.log << QString(line).replace(QDir::toNativeSeparators(fx.db.folder()), "FOLDER");
    s.countA = fx.host.countA;
    s.countF = fx.host.countF;
    for (const TestHost::Report& r : fx.host.reports) {
        s.reports << QStringLiteral("%1 %2 %3 %4")
                         .arg(r.number)
                         .arg(QString(r.description)
                                  .replace(QDir::toNativeSeparators(fx.db.folder()), "FOLDER")
                                  .replace(fx.db.folder(), "FOLDER")
                                  .replace(fx.db.path(), "DATABASE"),
                              r.module, r.procedure);
    }
    for (const TestHost::Skipped& k : fx.host.skipped) {
        s.skipped << QStringLiteral("%1 %2 %3 %4")
                         .arg(QFileInfo(k.file).fileName())
                         .arg(k.lineNumber)
                         .arg(int(k.reason))
                         .arg(QString::fromLatin1(k.raw.toHex()));
    }
    const auto result = [](const LineResult& r) {
        return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
            .arg(QFileInfo(r.file).fileName())
            .arg(r.lineNumber)
            .arg(r.exportKey)
            .arg(int(r.outcome))
            .arg(r.orbKey ? QString::number(*r.orbKey) : QStringLiteral("-"))
            .arg(r.name)
            .arg(r.firstLine)
            .arg(r.reason);
    };
    for (const LineResult& r : fx.host.decided)
        s.decided << result(r);
    for (const auto& [r, raw] : fx.host.repeated)
        s.skipped << result(r) + u' ' + QString::fromLatin1(raw.toHex());
    for (const auto& [r, raw] : fx.host.setAside)
        s.skipped << result(r) + u' ' + QString::fromLatin1(raw.toHex());
    s.beeps = fx.host.user.beeps;
    for (const RecordingInteraction::Message& m : fx.host.user.messages)
        s.messages << m.title + u'|' + m.text;
    s.statistics = figures(fx.statistics.addressPass1) + figures(fx.statistics.addressPass2) +
                   figures(fx.statistics.vehicles);
    s.addrtemp = readFile(fx.db.folder() + QStringLiteral("/addrtemp"));
    // In the order the rows were added: the embedded engine keeps it in the rowid; on a server
    // the record numbers, which the lines take in file order, stand for it.
    for (const char* table : runTables) {
        s.tables << fx.db.rows(
            TestDatabase::onServer()
                ? QStringLiteral("SELECT * FROM %1 ORDER BY RecordID").arg(QLatin1String(table))
                : QStringLiteral("SELECT rowid, * FROM %1 ORDER BY rowid")
                      .arg(QLatin1String(table)));
    }
    return s;
}

// The first difference of two lists of rows, or an empty text.
inline QString firstDifference(const QList<QVariantList>& expected,
                               const QList<QVariantList>& actual)
{
    for (qsizetype i = 0; i < std::max(expected.size(), actual.size()); ++i) {
        const QVariantList e = expected.value(i);
        const QVariantList a = actual.value(i);
        bool same = e.size() == a.size();
        for (qsizetype c = 0; same && c < e.size(); ++c)
            same = e.at(c) == a.at(c) && e.at(c).isNull() == a.at(c).isNull();
        if (!same) {
            const auto text = [](const QVariantList& row) {
                QStringList values;
                for (const QVariant& v : row)
                    values << (v.isNull() ? QStringLiteral("NULL") : v.toString());
                return values.join(u'|');
            };
            return QStringLiteral("row %1: expected %2, got %3").arg(i).arg(text(e), text(a));
        }
    }
    return QString();
}

inline void compareRuns(const RunSnapshot& lines, const RunSnapshot& sets)
{
    QCOMPARE(sets.outcome, lines.outcome);
    QCOMPARE(sets.reports, lines.reports);
    QCOMPARE(sets.log.size(), lines.log.size());
    QCOMPARE(sets.log, lines.log);
    QCOMPARE(sets.countA, lines.countA);
    QCOMPARE(sets.countF, lines.countF);
    QCOMPARE(sets.skipped, lines.skipped);
    QCOMPARE(sets.decided, lines.decided);
    QCOMPARE(sets.beeps, lines.beeps);
    QCOMPARE(sets.messages, lines.messages);
    QCOMPARE(sets.statistics, lines.statistics);
    QCOMPARE(sets.addrtemp, lines.addrtemp);
    for (qsizetype t = 0; t < lines.tables.size(); ++t) {
        const QString difference = firstDifference(lines.tables.at(t), sets.tables.at(t));
        QVERIFY2(difference.isEmpty(), qPrintable(QLatin1String(runTables[t]) + u' ' + difference));
    }
}

} // namespace morv::test
