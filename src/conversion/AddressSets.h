#pragma once

#include "AddressIdentity.h"
#include "RowContext.h"
#include "SetStatements.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

namespace morv {

class SetEffects;
struct AddressSetInserts;

// One address line of a set whose key converted.
struct AddressSetLine {
    qsizetype at; // its place in the set, under which its log lines are kept
    qint32 key;
    const QStringList* fields;
    const QByteArray* fixed; // after the code-page fix-up, as it goes to the deferral file
};

struct AddressSetOutcome {
    IdentityOutcome outcome = IdentityOutcome::Skip;
    // Of an imported line; of one converted before, the address its marker was found on.
    qint32 addressKey = 0;
    bool reKeyed = false;
};

// The address side of a set of lines: identity, address row, contact persons, free fields,
// company link and bank placeholder of every line, decided and written as
// settleAddressIdentity and the record steps do them one line after the other.
class AddressSets {
public:
    AddressSets();
    ~AddressSets();

    // Log lines go to effects; the lines deferred in pass 0 are appended to deferred, each as
    // the deferral file takes it. No value when the lines cannot go as a set: nothing is
    // written then.
    std::optional<QList<AddressSetOutcome>> convert(const QList<AddressSetLine>& lines, int pass,
                                                    qint32 companyId, const RowContext& rows,
                                                    SetEffects& effects, QByteArray& deferred);

private:
    std::unique_ptr<AddressSetInserts> inserts_;
};

} // namespace morv
