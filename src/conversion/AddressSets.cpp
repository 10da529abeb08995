#include "AddressSets.h"

#include "AddressRecord.h"
#include "BankConnection.h"
#include "Clock.h"
#include "ContactPersons.h"
#include "DbConnection.h"
#include "DbField.h"
#include "IdGenerator.h"
#include "NumberForms.h"
#include "RecordStamps.h"
#include "SetEffects.h"
#include "SetStatements.h"
#include "Statement.h"
#include "TextLookups.h"

#include <QSet>

namespace morv {

namespace {

QStringList rowidColumn(bool sqlite)
{
    return sqlite ? QStringList{QStringLiteral("rowid")} : QStringList();
}

// A line's address once it is decided for import.
struct Import {
    qsizetype line; // in the set's list
    qint32 addressKey;
    qint32 exportKey;
};

} // namespace

AddressSets::Inserts::Inserts(bool sqlite)
    : adress(QStringLiteral("Adress"),
             withStamps({QStringLiteral("AdreAddrId"), QStringLiteral("AdreSearchField"),
                         QStringLiteral("AdreStrasse"), QStringLiteral("AdrePlz"),
                         QStringLiteral("AdreOrt"), QStringLiteral("AdreWarnstufe"),
                         QStringLiteral("AdreDefPaymentCondition"),
                         QStringLiteral("AdreKontenklassenID")})),
      // The two contact persons set different columns; SQLite keeps its rows in the order
      // they were added in, which is kept by naming each row's rowid.
      firstContacts(
          QStringLiteral("Ansprechpartner"),
          withStamps(rowidColumn(sqlite) +
                     QStringList{QStringLiteral("AnspAddrId"), QStringLiteral("AnspContactID"),
                                 QStringLiteral("AnspAnrede"), QStringLiteral("AnspBriefanrede"),
                                 QStringLiteral("AnspName"), QStringLiteral("AnspVorname"),
                                 QStringLiteral("AnspZusatztext"), QStringLiteral("AnspTelPrivat"),
                                 QStringLiteral("AnspTelGesch"), QStringLiteral("AnspFax"),
                                 QStringLiteral("AnspVIP")})
              << QStringLiteral("AnspDied") << QStringLiteral("AnspManPostGen")),
      secondContacts(QStringLiteral("Ansprechpartner"),
                     withStamps(rowidColumn(sqlite) + QStringList{QStringLiteral("AnspAddrId"),
                                                                  QStringLiteral("AnspContactID"),
                                                                  QStringLiteral("AnspAnrede"),
                                                                  QStringLiteral("AnspName"),
                                                                  QStringLiteral("AnspVIP")})
                         << QStringLiteral("AnspDied") << QStringLiteral("AnspManPostGen")),
      freeFields(QStringLiteral("AddrFreiFelder"),
                 withStamps({QStringLiteral("AdffAddrId"), QStringLiteral("AdffContactId")})),
      links(QStringLiteral("AddrToComp"),
            QStringList{QStringLiteral("AdtCCompId"), QStringLiteral("AdtCAdreAddrId"),
                        QStringLiteral("CreateDate"), QStringLiteral("CreateBy"),
                        QStringLiteral("ChangeDate"), QStringLiteral("ChangeBy"),
                        QStringLiteral("AdtCDefPaymCond"), QStringLiteral("RecordID")}),
      banks(QStringLiteral("Banks"),
            QStringList{QStringLiteral("BankAddrID"), QStringLiteral("BankBankID"),
                        QStringLiteral("BankName"), QStringLiteral("BankBLZ"),
                        QStringLiteral("BankAccount"), QStringLiteral("BankDefaultConnection"),
                        QStringLiteral("BankAdress"), QStringLiteral("CreateBy"),
                        QStringLiteral("CreateDate"), QStringLiteral("ChangeBy"),
                        QStringLiteral("ChangeDate"), QStringLiteral("RecordID")})
{
}

AddressSets::AddressSets() = default;
AddressSets::~AddressSets() = default;

std::optional<QList<AddressSetOutcome>>
AddressSets::convert(const QList<AddressSetLine>& lines, int pass, qint32 companyId,
                     const RowContext& rows, SetEffects& effects, QByteArray& deferred)
{
    DbConnection& db = rows.connection;
    QList<AddressSetOutcome> outcomes(lines.size());

    // Which export keys Adress holds, and which of those keys' markers: the key lookup and the
    // marker lookup of settleAddressIdentity for the whole set, under the table's lock as there.
    db.lockForWriting(QStringLiteral("Adress"));
    QSet<qint32> takenKeys;
    {
        QVariantList keys;
        QSet<qint32> asked;
        for (const AddressSetLine& line : lines) {
            if (!asked.contains(line.key)) {
                asked.insert(line.key);
                keys.append(line.key);
            }
        }
        selectIn(db, QStringLiteral("SELECT AdreAddrId FROM Adress WHERE AdreAddrId"), {}, keys,
                 QStringLiteral("?"), QString(),
                 [&takenKeys](const Statement& row) { takenKeys.insert(row.value(0).toInt()); });
    }
    // Markers are made of digits: two of them are the same exactly when their keys are, under
    // any comparison. Which of them Adress holds the database says, as it compares.
    QSet<QString> markers;
    QList<qint32> foreignKeys; // taken, and not by an earlier conversion
    {
        QStringList texts;
        QSet<qint32> asked;
        for (const AddressSetLine& line : lines) {
            if (takenKeys.contains(line.key) && !asked.contains(line.key)) {
                asked.insert(line.key);
                texts.append(addressMarker(line.key));
            }
        }
        markers = textsHeld(db, QStringLiteral("Adress"), QStringLiteral("CreateBy"), texts);
        for (qint32 key : std::as_const(asked)) {
            if (!markers.contains(addressMarker(key)))
                foreignKeys.append(key);
        }
    }

    // Pass 2 gives a foreign key's line a new key: one above the highest key stored at that
    // moment. A set takes them at once, where none of its own keys lies at or above the first.
    std::optional<qint32> firstNewKey;
    if (pass == 1 && !foreignKeys.isEmpty()) {
        firstNewKey = rows.ids.newIds(db, QStringLiteral("Adress"), QStringLiteral("AdreAddrId"),
                                      qint32(foreignKeys.size()));
        if (!firstNewKey)
            return std::nullopt;
        for (const AddressSetLine& line : lines) {
            if (line.key >= *firstNewKey)
                return std::nullopt;
        }
    }

    // The identity of each line, as settleAddressIdentity gives it line after line: the rows a
    // line imports make its key and marker known to the lines after it.
    QList<Import> imports;
    imports.reserve(lines.size());
    qint32 nextNewKey = firstNewKey.value_or(0);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const AddressSetLine& line = lines.at(i);
        const QString ownMarker = addressMarker(line.key);
        qint32 addressKey = line.key;
        if (takenKeys.contains(line.key)) {
            if (markers.contains(ownMarker)) {
                effects.log(line.at, convertedBeforeLogLine(line.key));
                outcomes[i].outcome = IdentityOutcome::Skip;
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
        takenKeys.insert(addressKey);
        markers.insert(ownMarker);
        imports.append(Import{i, addressKey, line.key});
    }
    if (imports.isEmpty())
        return outcomes;

    // The free-field rows, company links and bank rows the addresses' keys have already: the
    // lookups of the record steps for the whole set.
    QVariantList keys;
    keys.reserve(imports.size());
    for (const Import& import : std::as_const(imports))
        keys.append(import.addressKey);
    QSet<std::pair<qint32, int>> freeFields;
    selectIn(
        db, QStringLiteral("SELECT AdffAddrId, AdffContactId FROM AddrFreiFelder WHERE AdffAddrId"),
        {}, keys, QStringLiteral("?"), QStringLiteral(" AND AdffContactId IN (1, 2)"),
        [&freeFields](const Statement& row) {
            freeFields.insert({row.value(0).toInt(), row.value(1).toInt()});
        });
    QSet<qint32> linked;
    selectIn(db,
             QStringLiteral("SELECT AdtCAdreAddrId FROM AddrToComp WHERE AdtCCompId=? AND "
                            "AdtCAdreAddrId"),
             {companyId}, keys, QStringLiteral("?"), QString(),
             [&linked](const Statement& row) { linked.insert(row.value(0).toInt()); });
    QSet<qint32> banked;
    selectIn(db, QStringLiteral("SELECT BankAddrID FROM Banks WHERE BankAddrID"), {}, keys,
             QStringLiteral("?"), QString(),
             [&banked](const Statement& row) { banked.insert(row.value(0).toInt()); });

    // The rows, with the values and in the order of the record steps.
    const bool sqlite = db.dialect() == SqlDialect::Sqlite;
    if (!inserts_)
        inserts_ = std::make_unique<Inserts>(sqlite);
    RowInserts& adress = inserts_->adress;
    RowInserts& firstContacts = inserts_->firstContacts;
    RowInserts& secondContacts = inserts_->secondContacts;
    RowInserts& freeFieldRows = inserts_->freeFields;
    RowInserts& links = inserts_->links;
    RowInserts& banks = inserts_->banks;
    for (RowInserts* insert :
         {&adress, &firstContacts, &secondContacts, &freeFieldRows, &links, &banks}) {
        insert->clear();
        insert->reserve(imports.size() * 2);
    }

    qint64 nextRowid = 0;
    if (sqlite) {
        const auto highest =
            db.select(QStringLiteral("SELECT MAX(rowid) FROM Ansprechpartner"), QVariantList());
        if (highest->statement->next())
            nextRowid = highest->statement->value(0).toLongLong() + 1;
        highest->statement->finish();
        if (nextRowid <= 0)
            nextRowid = 1;
    }

    // One reading of the clock for the set: its rows are stamped in the same second.
    const QVariant now = rows.clock.now();
    const QVariant changeBy = QString::fromLatin1(changeByText);
    const QVariant zero = int16Value(0);
    const QVariant blank = QStringLiteral(" ");
    // Where each row's RecordID goes, in the order the line path takes the numbers: the
    // contact persons' across both of their inserts.
    using Slots = QList<std::pair<RowInserts*, qsizetype>>;
    Slots adressIds, contactIds, freeFieldIds, linkIds, bankIds;
    const auto stamp = [&](RowInserts& insert, const QVariant& marker, Slots& ids) {
        QVariantList& v = insert.values();
        v << now << marker << now << changeBy;
        ids.append({&insert, v.size()});
        v << QVariant();
    };

    for (const Import& import : std::as_const(imports)) {
        const QStringList& f = *lines.at(import.line).fields;
        const QVariant key = int32Value(import.addressKey);
        const QVariant ownMarker = addressMarker(import.exportKey);
        {
            adress.values() << key << f.at(3) << f.at(8) << postcode(f.at(9)) << f.at(10) << zero
                            << zero << int16Value(-10);
            stamp(adress, ownMarker, adressIds);
        }
        {
            QVariantList& v = firstContacts.values();
            if (sqlite)
                v << nextRowid++;
            v << key << int16Value(1) << f.at(4) << letterGreeting(f.at(4), f.at(6)) << f.at(6)
              << f.at(5) << f.at(7) << f.at(13) << f.at(12) << f.at(14) << zero;
            stamp(firstContacts, ownMarker, contactIds);
            v << zero << zero;
        }
        const bool second = !f.at(11).isEmpty();
        for (int contact = 1; contact <= 2; ++contact) {
            if (contact == 2) {
                if (!second)
                    break;
                QVariantList& v = secondContacts.values();
                if (sqlite)
                    v << nextRowid++;
                v << key << int16Value(2) << f.at(4) << f.at(11) << zero;
                stamp(secondContacts, ownMarker, contactIds);
                v << zero << zero;
            }
            const std::pair<qint32, int> pair{import.addressKey, contact};
            if (freeFields.contains(pair))
                continue; // an existing row keeps all its values
            freeFields.insert(pair);
            freeFieldRows.values() << key << int16Value(qint16(contact));
            stamp(freeFieldRows, ownMarker, freeFieldIds);
        }
        if (!linked.contains(import.addressKey)) {
            linked.insert(import.addressKey);
            QVariantList& v = links.values();
            v << int32Value(companyId) << key << now
              << companyLinkMarker(companyId, import.exportKey) << now << changeBy << zero;
            linkIds.append({&links, v.size()});
            v << QVariant();
        }
        if (!banked.contains(import.addressKey)) {
            banked.insert(import.addressKey);
            QVariantList& v = banks.values();
            v << key << int16Value(-10) << bankPlaceholderName() << blank << blank << QVariant(true)
              << int16Value(-10) << ownMarker << now << changeBy << now;
            bankIds.append({&banks, v.size()});
            v << QVariant();
        }
    }

    // Record numbers, one request per table.
    const auto number = [&](const QString& table, const Slots& ids) {
        if (ids.isEmpty())
            return true;
        const std::optional<qint32> first =
            rows.ids.newIds(db, table, QString(), qint32(ids.size()));
        if (!first)
            return false;
        for (qsizetype i = 0; i < ids.size(); ++i)
            ids.at(i).first->values()[ids.at(i).second] = int32Value(*first + qint32(i));
        return true;
    };
    if (!number(QStringLiteral("Adress"), adressIds) ||
        !number(QStringLiteral("Ansprechpartner"), contactIds) ||
        !number(QStringLiteral("AddrFreiFelder"), freeFieldIds) ||
        !number(QStringLiteral("AddrToComp"), linkIds) || !number(QStringLiteral("Banks"), bankIds))
        return std::nullopt;

    for (RowInserts* insert :
         {&adress, &firstContacts, &secondContacts, &freeFieldRows, &links, &banks})
        insert->write(db);
    return outcomes;
}

} // namespace morv
