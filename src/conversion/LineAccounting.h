#pragma once

#include "AddressIdentity.h"
#include "ConversionHost.h"
#include "Failure.h"
#include "VehicleLineImporter.h"

namespace morv {

struct PassFrame;
struct SetLine;

// What a decided line adds to its pass's statistics, to the migration report and to the reject
// file, the same whether the line was converted alone or in a set; the report and the reject
// file get it once its batch is stored. The window's events are the caller's: one by one per
// line, in sets per set.

// A bad line: set aside where the run may, with its reasons; otherwise the run ends at it with
// a failure of the number given, before anything of the line is written.
void accountBadLine(PassFrame& frame, const SetLine& line, LineResult result,
                    const QStringList& reasons, FailureNumber number);
// A bad line of a set the run sets aside: logged, counted, named in the reject file and the
// report once its batch is stored.
void accountSetAsideLine(PassFrame& frame, const SetLine& line, LineResult result,
                         const QStringList& reasons);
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
