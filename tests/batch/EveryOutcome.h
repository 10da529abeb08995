#pragma once

#include "BatchFixture.h"

namespace morv::test {

// Export files and an Orb database in which every outcome of a line occurs once at least:
// imported, converted before by an earlier run, a key that an earlier line holds (in the
// first pass, and deferred to the second behind a re-keyed line), deferred and re-keyed,
// refused (a key that is no number, a vehicle line without six fields); vehicles imported,
// without owner and listed twice. A firm's name holds the report's separator and a DOS umlaut.
inline void writeEveryOutcome(BatchFixture& fx)
{
    // 417 belongs to a hand-made Orb address; 5 was converted by an earlier run.
    fx.db.exec(QStringLiteral(
        "INSERT INTO Adress (AdreAddrId, CreateBy, RecordID) VALUES (417, 'ORB', 1)"));
    fx.db.exec(
        QStringLiteral("INSERT INTO Adress (AdreAddrId, CreateBy, RecordID) VALUES (5, '/5/', 2)"));
    AddressFields firm{QStringLiteral("00815")};
    firm.salutation = QStringLiteral("Firma");
    firm.firstName = QString();
    firm.surname = QStringLiteral("B\x84"
                                  "ckerei; Korn");
    firm.second = QStringLiteral("Frau Korn");
    writeFile(fx.addresses, joinLines({AddressFields{QStringLiteral("1")}.line(),
                                       AddressFields{QStringLiteral("417")}.line(),
                                       AddressFields{QStringLiteral("x")}.line(),
                                       AddressFields{QStringLiteral("5")}.line(),
                                       AddressFields{QStringLiteral("1")}.line(),
                                       AddressFields{QStringLiteral("417")}.line(), firm.line()}));
    writeFile(fx.vehicles, joinLines({VehicleFields{QStringLiteral("417")}.line(),
                                      VehicleFields{.owner = QStringLiteral("0815"),
                                                    .plate = QStringLiteral("HH-K 815"),
                                                    .chassis = QStringLiteral("WF0815")}
                                          .line(),
                                      VehicleFields{QStringLiteral("417")}.line(),
                                      VehicleFields{QStringLiteral("9")}.line(), "\"1\",\"HH-Z 1\"",
                                      VehicleFields{QStringLiteral("ABC")}.line()}));
}

} // namespace morv::test
