#pragma once

#include "ConversionRun.h"
#include "DbConnection.h"
#include "ExportFixture.h"
#include "FixedClock.h"
#include "IdGenerator.h"
#include "TestDatabase.h"
#include "TestHost.h"
#include "VehicleLineImporter.h"

#include <QDir>
#include <QTest>
#include <memory>

namespace morv::test {

// A vehicle side that imports nothing and remembers the lines it was given.
class NoVehicles : public VehicleLineImporter {
public:
    VehicleOutcome importVehicle(const QStringList& fields, VehicleLineContext&) override
    {
        lines.append(fields);
        return VehicleOutcome::OwnerNotFound;
    }
    QList<QStringList> lines;
};

// Both ways to convert, a data row each, in the column "conversion".
inline void addConversionRows()
{
    QTest::addColumn<ConversionRun::Conversion>("conversion");
    QTest::newRow("line by line") << ConversionRun::Conversion::LineByLine;
    QTest::newRow("in sets") << ConversionRun::Conversion::InSets;
}

// A fresh Orb database with company 3 and an active staff member 77, export files in the
// database's folder, and a run wired to a recording host.
struct RunFixture {
    explicit RunFixture(VehicleLineImporter* vehicleSide = nullptr,
                        TestDatabase::Markers markers = TestDatabase::Markers::Exact)
        : db(markers), vehicles(vehicleSide ? vehicleSide : &noVehicles)
    {
        db.addCompany(3, QStringLiteral("Werkstatt Nord"));
        db.addStaff(77, 3, true);
        connection = db.open();
        host.folder = db.folder();
        host.addresses = QDir(db.folder()).filePath(QStringLiteral("DebiAddr"));
        host.vehicles = QDir(db.folder()).filePath(QStringLiteral("DebiFzg"));
        writeFile(host.vehicles, QByteArray());
    }

    void setAddresses(const QList<QByteArray>& lines)
    {
        writeFile(host.addresses, joinLines(lines));
    }
    void setVehicles(const QList<QByteArray>& lines) { writeFile(host.vehicles, joinLines(lines)); }

    RunOutcome run()
    {
        ConversionRun conversion(*connection, ids, clock, host, *vehicles);
        conversion.setTrialRun(trial);
        conversion.setBadLines(badLines);
        conversion.setConversion(this->conversion, linesPerSet);
        if (gapBetweenBatches)
            conversion.setGapBetweenBatches(*gapBetweenBatches);
        if (linesPerCommit)
            conversion.setLinesPerCommit(*linesPerCommit);
        if (waitClock)
            conversion.setWaitClock(*waitClock);
        const RunOutcome outcome = conversion.run();
        statistics = conversion.statistics();
        return outcome;
    }

    // A hand-made Orb address, as the workshop entered it.
    void addForeignAddress(int key) const
    {
        db.exec(
            QStringLiteral("INSERT INTO Adress (AdreAddrId, AdreSearchField, CreateBy, RecordID) "
                           "VALUES (?, 'FREMD', 'ORB', ?)"),
            {key, 900000 + key});
    }

    TestDatabase db;
    std::unique_ptr<DbConnection> connection;
    IdGenerator ids;
    FixedClock clock;
    TestHost host;
    NoVehicles noVehicles;
    VehicleLineImporter* vehicles;
    bool trial = false;
    BadLineChoice badLines;
    ConversionRun::Conversion conversion = ConversionRun::Conversion::InSets;
    qsizetype linesPerSet = ConversionRun::defaultLinesPerSet;
    // Where a test runs the engine many times over, it need not leave other writers a gap.
    std::optional<int> gapBetweenBatches;
    // Where a test wants many batches of a few lines.
    std::optional<qint64> linesPerCommit;
    // Where a test holds the time the batches are counted in.
    WaitClock* waitClock = nullptr;
    // Of the last run.
    RunStatistics statistics;
};

} // namespace morv::test
