#pragma once

#include "Failure.h"
#include "ImportUndo.h"
#include "RecordingInteraction.h"
#include "RunFixture.h"
#include "UndoHost.h"
#include "VehicleImport.h"

#include <QMap>

namespace morv::test {

// A face for the undo that keeps what a person would have seen.
class TestUndoHost : public UndoHost {
public:
    void writeLog(const QString& text) override { log.append(text); }
    void reportError(const Failure& failure, const QString&, const QString& procedure) override
    {
        reports.append(failure.description());
        procedures.append(procedure);
    }
    UserInteraction& interaction() override { return user; }
    void undoStarted() override { ++started; }
    void unitsDecided(const QList<UndoResult>& results) override { decided += results; }

    // The result told for an address or vehicle; a default one when none was.
    UndoResult result(UndoResult::Kind kind, qint32 key) const
    {
        for (const UndoResult& r : decided) {
            if (r.kind == kind && r.orbKey == key)
                return r;
        }
        return UndoResult{kind, key, QStringLiteral("<not considered>"), {}, false, {}};
    }

    QStringList log;
    QStringList reports;
    QStringList procedures;
    QList<UndoResult> decided;
    RecordingInteraction user;
    int started = 0;
};

// A conversion fixture with the vehicle side, and an undo of company 3 on the same database.
struct UndoFixture : RunFixture {
    UndoFixture() : RunFixture(&vehicleImport) {}

    UndoOutcome undo(qint32 companyId = 3)
    {
        undoHost = TestUndoHost();
        ImportUndo undo(*connection, undoHost);
        undo.setTrialRun(trialUndo);
        const UndoOutcome outcome = undo.run(companyId);
        undoStatistics = undo.statistics();
        return outcome;
    }

    // Every row of the tables the conversion writes, by table, sorted: the whole database as
    // far as the conversion and the undo are concerned.
    QMap<QString, QStringList> snapshot() const
    {
        QMap<QString, QStringList> tables;
        for (const char* table :
             {"Adress", "Ansprechpartner", "AddrFreiFelder", "AddrToComp", "Banks", "Fahrzeuge",
              "Fahrzeuge_und_Personen", "Kilometerstand", "Fahr_Freifelder"}) {
            QStringList rows;
            for (const QVariantList& row :
                 db.rows(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)))) {
                QStringList values;
                for (const QVariant& value : row)
                    values.append(value.isNull() ? QStringLiteral("<NULL>") : value.toString());
                rows.append(values.join(u'|'));
            }
            rows.sort();
            tables.insert(QLatin1String(table), rows);
        }
        return tables;
    }

    // The rows of an address and of the vehicles linked to it, per table.
    QMap<QString, int> rowsOfAddress(qint32 key) const
    {
        QMap<QString, int> counts;
        const auto count = [&](const QString& sql) { return db.scalar(sql, {key}).toInt(); };
        counts[QStringLiteral("Adress")] =
            count(QStringLiteral("SELECT COUNT(*) FROM Adress WHERE AdreAddrId=?"));
        counts[QStringLiteral("Ansprechpartner")] =
            count(QStringLiteral("SELECT COUNT(*) FROM Ansprechpartner WHERE AnspAddrId=?"));
        counts[QStringLiteral("AddrFreiFelder")] =
            count(QStringLiteral("SELECT COUNT(*) FROM AddrFreiFelder WHERE AdffAddrId=?"));
        counts[QStringLiteral("AddrToComp")] =
            count(QStringLiteral("SELECT COUNT(*) FROM AddrToComp WHERE AdtCAdreAddrId=?"));
        counts[QStringLiteral("Banks")] =
            count(QStringLiteral("SELECT COUNT(*) FROM Banks WHERE BankAddrID=?"));
        const QString vehicles =
            QStringLiteral(" IN (SELECT FaPeFahrzeugID FROM Fahrzeuge_und_Personen WHERE "
                           "FAPEADDRID=?)");
        counts[QStringLiteral("Fahrzeuge")] =
            count(QStringLiteral("SELECT COUNT(*) FROM Fahrzeuge WHERE FahrFahrzeugID") + vehicles);
        counts[QStringLiteral("Fahrzeuge_und_Personen")] =
            count(QStringLiteral("SELECT COUNT(*) FROM Fahrzeuge_und_Personen WHERE FAPEADDRID=?"));
        counts[QStringLiteral("Kilometerstand")] = count(
            QStringLiteral("SELECT COUNT(*) FROM Kilometerstand WHERE KmstFahrzeugID") + vehicles);
        counts[QStringLiteral("Fahr_Freifelder")] = count(
            QStringLiteral("SELECT COUNT(*) FROM Fahr_Freifelder WHERE FaffFahrzeugID") + vehicles);
        return counts;
    }

    // The key of the vehicle the conversion linked to an address.
    qint32 vehicleOf(qint32 addressKey) const
    {
        return db
            .scalar(QStringLiteral("SELECT FaPeFahrzeugID FROM Fahrzeuge_und_Personen WHERE "
                                   "FAPEADDRID=? AND CreateBy LIKE '/%'"),
                    {addressKey})
            .toInt();
    }

    VehicleImport vehicleImport;
    TestUndoHost undoHost;
    UndoStatistics undoStatistics;
    bool trialUndo = false;
};

} // namespace morv::test
