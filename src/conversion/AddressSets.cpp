#include "AddressSets.h"

#include "AddressRecord.h"
#include "BankConnection.h"
#include "Clock.h"
#include "ContactPersons.h"
#include "DatabaseBackend.h"
#include "DbConnection.h"
#include "DbField.h"
#include "IdGenerator.h"
#include "NewRows.h"
#include "NumberForms.h"
#include "RecordStamps.h"
#include "SetEffects.h"
#include "SetStatements.h"
#include "Statement.h"
#include "TextLookups.h"

#include <QHash>
#include <QSet>
#include <array>

namespace morv {

namespace {

QStringList rowidColumn(bool rowids)
{
    return rowids ? QStringList{QStringLiteral("rowid")} : QStringList();
}

// What Adress holds of a set's export keys.
struct HeldKeys {
    QSet<qint32> taken; // the export keys Adress holds
    // The address markers of those keys Adress holds, each with the key of the address it
    // stands on, as settleAddressIdentity finds it: the export key where the address under it
    // carries its marker, otherwise the lowest that carries it.
    QHash<QString, qint32> markers;
    qint32 foreign = 0; // how many are taken, and not by an earlier conversion
};

// A line's address once it is decided for import.
struct Import {
    qsizetype line; // in the set's list
    qint32 addressKey;
    qint32 exportKey;
};

// The rows an imported address finds already, by its address key.
struct ExistingRows {
    QSet<std::pair<qint32, int>> freeFields; // address key and contact number
    QSet<qint32> linked;
    QSet<qint32> banked;
};

// The rows one imported address adds beside its address row and first contact person.
struct AddedRows {
    bool secondContact = false;
    bool freeFields[2] = {false, false}; // of contact 1 and 2
    bool link = false;
    bool bank = false;
};

// The key lookup and the marker lookup of settleAddressIdentity for the whole set, under the
// table's lock as there.
HeldKeys lookUpKeys(DbConnection& db, const QList<AddressSetLine>& lines)
{
    HeldKeys held;
    db.lockForWriting(adressRow().table);
    QVariantList keys;
    QSet<qint32> asked;
    for (const AddressSetLine& line : lines) {
        if (!asked.contains(line.key)) {
            asked.insert(line.key);
            keys.append(line.key);
        }
    }
    // A key held under its own marker is a marker held: the text is the same, so every
    // comparison finds it. Mostly so on a run over a converted export, which then asks for
    // no marker at all.
    selectIn(db, QStringLiteral("SELECT AdreAddrId, CreateBy FROM Adress WHERE AdreAddrId"), {},
             keys, QStringLiteral("?"), QString(), [&held](const Statement& row) {
                 const qint32 key = row.value(0).toInt();
                 held.taken.insert(key);
                 QString marker = addressMarker(key);
                 if (row.value(1).toString() == marker)
                     held.markers.insert(std::move(marker), key);
             });
    // Markers are made of digits: two of them are the same exactly when their keys are, under
    // any comparison. Which of the others Adress holds (a re-keyed address holds its marker
    // under another key) the database says, as it compares.
    QStringList texts;
    QSet<qint32> takenAsked;
    for (const AddressSetLine& line : lines) {
        if (held.taken.contains(line.key) && !takenAsked.contains(line.key)) {
            takenAsked.insert(line.key);
            QString marker = addressMarker(line.key);
            if (!held.markers.contains(marker))
                texts.append(std::move(marker));
        }
    }
    if (!texts.isEmpty()) {
        const QHash<QString, QVariant> lowest = lowestKeysHolding(
            db, adressRow().table, QStringLiteral("CreateBy"), QStringLiteral("AdreAddrId"), texts);
        for (auto found = lowest.cbegin(); found != lowest.cend(); ++found)
            held.markers.insert(found.key(), found.value().toInt());
    }
    for (qint32 key : std::as_const(takenAsked)) {
        if (!held.markers.contains(addressMarker(key)))
            ++held.foreign;
    }
    return held;
}

// Pass 2 gives a foreign key's line a new key: one above the highest key stored at that
// moment. A set takes them at once, where none of its own keys lies at or above the first.
// False when the set cannot take them so.
bool drawNewKeys(const RowContext& rows, const QList<AddressSetLine>& lines, int pass,
                 const HeldKeys& held, qint32& firstNewKey)
{
    firstNewKey = 0;
    if (pass != 1 || held.foreign == 0)
        return true;
    const std::optional<qint32> first = rows.ids.newIds(rows.connection, adressRow().table,
                                                        QStringLiteral("AdreAddrId"), held.foreign);
    if (!first)
        return false;
    firstNewKey = *first;
    for (const AddressSetLine& line : lines) {
        if (line.key >= firstNewKey)
            return false;
    }
    return true;
}

// The identity of each line, as settleAddressIdentity gives it line after line: the rows a
// line imports make its key and marker known to the lines after it.
QList<Import> decide(const QList<AddressSetLine>& lines, int pass, HeldKeys& held,
                     qint32 nextNewKey, SetEffects& effects, QByteArray& deferred,
                     QList<AddressSetOutcome>& outcomes)
{
    QList<Import> imports;
    imports.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const AddressSetLine& line = lines.at(i);
        const QString ownMarker = addressMarker(line.key);
        qint32 addressKey = line.key;
        if (held.taken.contains(line.key)) {
            if (const auto found = held.markers.constFind(ownMarker);
                found != held.markers.constEnd()) {
                effects.log(line.at, convertedBeforeLogLine(line.key));
                outcomes[i] = AddressSetOutcome{IdentityOutcome::Skip, found.value(), false};
                continue;
            }
            if (pass == 0) {
                deferred += *line.fixed + "\r\n";
                outcomes[i].outcome = IdentityOutcome::Deferred;
                continue;
            }
            effects.log(line.at, keyTakenLogLine(line.key));
            addressKey = nextNewKey++;
            effects.log(line.at, newKeyLogLine(addressKey));
        }
        if (pass == 0)
            effects.log(line.at, importLogLine(addressKey));
        outcomes[i] =
            AddressSetOutcome{IdentityOutcome::Import, addressKey, addressKey != line.key};
        // Where a later line of the set with this key finds its marker: under the export key the
        // key lookup finds it there; under a new key it stands on no other address.
        held.taken.insert(addressKey);
        held.markers.insert(ownMarker, addressKey);
        imports.append(Import{i, addressKey, line.key});
    }
    return imports;
}

// The free-field rows, company links and bank rows the addresses' keys have already: the
// lookups of the record steps for the whole set, in one statement. Each row says its table
// first: 1 a company link, 2 a free-field row with its contact number, 3 a bank row.
ExistingRows lookUpExistingRows(DbConnection& db, const QList<Import>& imports, qint32 companyId)
{
    QVariantList keys;
    keys.reserve(imports.size());
    for (const Import& import : imports)
        keys.append(import.addressKey);
    ExistingRows existing;
    const DatabaseBackend& backend = db.backend();
    selectForListUsedTimes(
        db, {companyId}, keys, 3, false,
        [&](qsizetype n) {
            const QString in = backend.inList(n, QStringLiteral("?"), keys);
            return QStringLiteral("SELECT 1, AdtCAdreAddrId, 0 FROM AddrToComp WHERE AdtCCompId=? "
                                  "AND AdtCAdreAddrId") +
                   in +
                   QStringLiteral(" UNION ALL SELECT 2, AdffAddrId, AdffContactId FROM "
                                  "AddrFreiFelder WHERE AdffAddrId") +
                   in +
                   QStringLiteral(" AND AdffContactId IN (1, 2) UNION ALL SELECT 3, BankAddrID, 0 "
                                  "FROM Banks WHERE BankAddrID") +
                   in;
        },
        [&existing](const Statement& row) {
            const qint32 key = row.value(1).toInt();
            switch (row.value(0).toInt()) {
            case 1:
                existing.linked.insert(key);
                break;
            case 2:
                existing.freeFields.insert({key, row.value(2).toInt()});
                break;
            default:
                existing.banked.insert(key);
                break;
            }
        });
    return existing;
}

// Which rows each address adds, as the record steps decide it: a row that exists keeps all its
// values and gets no second one.
QList<AddedRows> decideAddedRows(const QList<AddressSetLine>& lines, const QList<Import>& imports,
                                 ExistingRows& existing)
{
    QList<AddedRows> added;
    added.reserve(imports.size());
    for (const Import& import : imports) {
        AddedRows rows;
        rows.secondContact = hasSecondContact(*lines.at(import.line).fields);
        for (int contact = 1; contact <= 2; ++contact) {
            if (contact == 2 && !rows.secondContact)
                break;
            const std::pair<qint32, int> pair{import.addressKey, contact};
            if (existing.freeFields.contains(pair))
                continue;
            existing.freeFields.insert(pair);
            rows.freeFields[contact - 1] = true;
        }
        if (!existing.linked.contains(import.addressKey)) {
            existing.linked.insert(import.addressKey);
            rows.link = true;
        }
        if (!existing.banked.contains(import.addressKey)) {
            existing.banked.insert(import.addressKey);
            rows.bank = true;
        }
        added.append(rows);
    }
    return added;
}

// The first rowid the set's contact persons take on SQLite, one above the highest stored.
qint64 firstContactRowid(DbConnection& db)
{
    const auto highest = db.select(
        QStringLiteral("SELECT MAX(rowid) FROM ") + firstContactRow().table, QVariantList());
    qint64 next = 0;
    if (highest->statement->next())
        next = highest->statement->value(0).toLongLong() + 1;
    highest->statement->finish();
    return next <= 0 ? 1 : next;
}

} // namespace

// The inserts of the six kinds of rows, kept from set to set with their statement texts, and
// the record numbers of a set's rows.
struct AddressSetInserts {
    explicit AddressSetInserts(bool rowids)
        : adress(adressRow().table, adressRow().columnNames()),
          // The two contact persons set different columns; SQLite keeps its rows in the order
          // they were added in, which is kept by naming each row's rowid.
          firstContacts(firstContactRow().table,
                        rowidColumn(rowids) + firstContactRow().columnNames()),
          secondContacts(secondContactRow().table,
                         rowidColumn(rowids) + secondContactRow().columnNames()),
          freeFields(addressFreeFieldsRow().table, addressFreeFieldsRow().columnNames()),
          links(companyLinkRow().table, companyLinkRow().columnNames()),
          banks(bankPlaceholderRow().table, bankPlaceholderRow().columnNames())
    {
    }
    std::array<RowInserts*, 6> all()
    {
        return {&adress, &firstContacts, &secondContacts, &freeFields, &links, &banks};
    }

    RowInserts adress;
    RowInserts firstContacts;
    RowInserts secondContacts;
    RowInserts freeFields;
    RowInserts links;
    RowInserts banks;
    RecordNumbers adressNumbers;
    RecordNumbers contactNumbers; // across both contact persons, in the order they are made
    RecordNumbers freeFieldNumbers;
    RecordNumbers linkNumbers;
    RecordNumbers bankNumbers;
};

namespace {

// The record numbers of the rows, one request per table, in the order the line steps take them.
bool numberRows(const RowContext& rows, const QList<AddedRows>& added, AddressSetInserts& in)
{
    qint32 contacts = 0, freeFields = 0, links = 0, banks = 0;
    for (const AddedRows& address : added) {
        contacts += address.secondContact ? 2 : 1;
        freeFields += qint32(address.freeFields[0]) + qint32(address.freeFields[1]);
        links += qint32(address.link);
        banks += qint32(address.bank);
    }
    return drawRecordNumbers(rows, adressRow().table, qint32(added.size()), in.adressNumbers) &&
           drawRecordNumbers(rows, firstContactRow().table, contacts, in.contactNumbers) &&
           drawRecordNumbers(rows, addressFreeFieldsRow().table, freeFields, in.freeFieldNumbers) &&
           drawRecordNumbers(rows, companyLinkRow().table, links, in.linkNumbers) &&
           drawRecordNumbers(rows, bankPlaceholderRow().table, banks, in.bankNumbers);
}

// The rows, with the values and in the order of the record steps. A negative rowid: the
// database numbers the rows itself.
void buildRows(const QList<AddressSetLine>& lines, const QList<Import>& imports,
               const QList<AddedRows>& added, qint32 companyId, const Clock& clock,
               qint64 nextRowid, AddressSetInserts& in)
{
    for (RowInserts* insert : in.all()) {
        insert->clear();
        insert->reserve(imports.size() * 2);
    }
    // One reading of the clock for the set: its rows are stamped in the same second.
    const SetClock setClock(clock);
    const auto contact = [&](RowInserts& insert, const RowKind<AddressRowSource>& kind,
                             const AddressRowSource& row) {
        if (nextRowid >= 0)
            insert.values().append(nextRowid++);
        appendRow(insert, kind, row, in.contactNumbers);
    };
    for (qsizetype i = 0; i < imports.size(); ++i) {
        const Import& import = imports.at(i);
        const AddedRows& rows = added.at(i);
        AddressRowSource row{*lines.at(import.line).fields,   import.addressKey, import.exportKey,
                             addressMarker(import.exportKey), companyId,         setClock};
        appendRow(in.adress, adressRow(), row, in.adressNumbers);
        contact(in.firstContacts, firstContactRow(), row);
        if (rows.freeFields[0])
            appendRow(in.freeFields, addressFreeFieldsRow(), row, in.freeFieldNumbers);
        if (rows.secondContact) {
            contact(in.secondContacts, secondContactRow(), row);
            row.contact = 2;
            if (rows.freeFields[1])
                appendRow(in.freeFields, addressFreeFieldsRow(), row, in.freeFieldNumbers);
        }
        if (rows.link)
            appendRow(in.links, companyLinkRow(), row, in.linkNumbers);
        if (rows.bank)
            appendRow(in.banks, bankPlaceholderRow(), row, in.bankNumbers);
    }
}

} // namespace

AddressSets::AddressSets() = default;
AddressSets::~AddressSets() = default;

std::optional<QList<AddressSetOutcome>>
AddressSets::convert(const QList<AddressSetLine>& lines, int pass, qint32 companyId,
                     const RowContext& rows, SetEffects& effects, QByteArray& deferred)
{
    DbConnection& db = rows.connection;
    HeldKeys held = lookUpKeys(db, lines);
    qint32 firstNewKey = 0;
    if (!drawNewKeys(rows, lines, pass, held, firstNewKey))
        return std::nullopt;
    QList<AddressSetOutcome> outcomes(lines.size());
    const QList<Import> imports =
        decide(lines, pass, held, firstNewKey, effects, deferred, outcomes);
    if (imports.isEmpty())
        return outcomes;

    ExistingRows existing = lookUpExistingRows(db, imports, companyId);
    const QList<AddedRows> added = decideAddedRows(lines, imports, existing);
    const bool rowids = db.backend().hasRowids();
    if (!inserts_)
        inserts_ = std::make_unique<AddressSetInserts>(rowids);
    const qint64 firstRowid = rowids ? firstContactRowid(db) : -1;
    if (!numberRows(rows, added, *inserts_))
        return std::nullopt;
    buildRows(lines, imports, added, companyId, rows.clock, firstRowid, *inserts_);
    writeRows(db, inserts_->all());
    return outcomes;
}

} // namespace morv
