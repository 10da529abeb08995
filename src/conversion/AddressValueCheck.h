#pragma once

#include "AddressRows.h"
#include "TargetFit.h"

namespace morv {

class Clock;

// The values an imported DebiAddr line writes (its address, contact persons, free-field rows,
// company link and bank placeholder), the derived ones among them (the letter greeting, the
// postcode cut, the markers), checked against the target's columns.
class AddressValueCheck : public LineCheck {
public:
    AddressValueCheck(const TargetColumns& target, const DatabaseBackend& backend, qint32 companyId,
                      const Clock& clock);
    QStringList misfits(const QStringList& fields) const override;

private:
    qint32 companyId_;
    const Clock& clock_;
    // Without and with the second contact person.
    ValueCheck<AddressRowSource> oneContact_;
    ValueCheck<AddressRowSource> twoContacts_;
};

} // namespace morv
