#pragma once

#include "AddressIdentity.h"
#include "ConversionHost.h"
#include "VehicleLineImporter.h"

namespace morv {

struct PassFrame;
struct SetLine;

// What a decided line adds to its pass's statistics, to the migration report and to the reject
// file, the same whether the line was converted alone or in a set; the report and the reject
// file get it once its batch is stored. The window's events are the caller's: one by one per
// line, in sets per set.

// A line refused before any lookup: beeped, named in the reject file.
void accountRejectedLine(PassFrame& frame, const SetLine& line, SkipReason reason,
                         LineResult result);
// An address line whose identity is settled; the result names its line in DebiAddr. addressKey
// is the key it was written under or, converted before, the one its marker was found on.
void accountAddressLine(PassFrame& frame, const SetLine& line, LineResult result, qint32 exportKey,
                        IdentityOutcome outcome, qint32 addressKey, bool reKeyed);
// A vehicle line with six fields that the importer decided; vehicleKey names the vehicle row
// it wrote or, imported before, the one the duplicate check found.
void accountVehicleLine(PassFrame& frame, const SetLine& line, LineResult result,
                        VehicleOutcome outcome, qint32 vehicleKey);

} // namespace morv
