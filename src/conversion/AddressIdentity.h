#pragma once

#include "RowContext.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QIODevice;

namespace morv {

class DbRecordset;

enum class IdentityOutcome { Skip, Deferred, Import };

struct AddressIdentity {
    IdentityOutcome outcome = IdentityOutcome::Skip;
    // The key the address is written under: the export key, or a new one in pass 2. Of an
    // address converted before, the key it stands under: the export key where the address
    // under it carries its marker, otherwise the lowest AdreAddrId that carries it.
    qint32 addressKey = 0;
    // The key lookup's result; the Adress row is added through it.
    std::unique_ptr<DbRecordset> keyLookup;
    std::unique_ptr<DbRecordset> markerLookup;
};

// The log lines of the decisions.
QString convertedBeforeLogLine(qint32 exportKey);
QString keyTakenLogLine(qint32 exportKey);
QString newKeyLogLine(qint32 addressKey);
QString importLogLine(qint32 addressKey); // pass 1 only

// Decides for one address line whether it was converted before (skip), whose key another
// Orb address holds (deferred to pass 2, where it gets a new key), or whose key is free.
// pass is 0 or 1; in pass 0 a deferred line goes, as fixed up, to the deferral file.
AddressIdentity settleAddressIdentity(qint32 exportKey, int pass, const QByteArray& fixedLine,
                                      QIODevice* deferralFile, const RowContext& context,
                                      const std::function<void(const QString&)>& writeLog);

} // namespace morv
