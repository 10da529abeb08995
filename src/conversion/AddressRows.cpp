#include "AddressRows.h"

#include "BankConnection.h"
#include "ContactPersons.h"
#include "DbField.h"
#include "RecordStamps.h"

namespace morv {

namespace {

using Source = AddressRowSource;
using Column = ColumnValue<Source>;

constexpr int postcodeWidth = 10;
// Beside the export key's digits: three slashes and the company's number.
constexpr qsizetype companyLinkMarkerExtraLength = 3 + 11;

QVariant addressKey(const Source& row)
{
    return int32Value(row.addressKey);
}

QVariant blank(const Source&)
{
    return QStringLiteral(" ");
}

} // namespace

QString postcode(const QString& field)
{
    // The postcode is the one value cut to its column; every other text goes in whole.
    return field.left(postcodeWidth);
}

bool hasSecondContact(const QStringList& fields)
{
    return !fields.at(11).isEmpty();
}

const RowKind<Source>& adressRow()
{
    static const RowKind<Source> kind{
        QStringLiteral("Adress"),
        QList<Column>{
            {QStringLiteral("AdreAddrId"), addressKey, ColumnMeaning::Owner, {0}},
            fieldColumn<3, Source>(QStringLiteral("AdreSearchField")),
            fieldColumn<8, Source>(QStringLiteral("AdreStrasse")),
            {QStringLiteral("AdrePlz"),
             [](const Source& row) { return QVariant(postcode(row.fields.at(9))); },
             ColumnMeaning::Value,
             {9},
             0},
            fieldColumn<10, Source>(QStringLiteral("AdreOrt")),
            {QStringLiteral("AdreWarnstufe"), smallNumber<0, Source>},
            {QStringLiteral("AdreDefPaymentCondition"), smallNumber<0, Source>},
            {QStringLiteral("AdreKontenklassenID"), smallNumber<-10, Source>},
        } + stampColumns<Source>()};
    return kind;
}

namespace {

// A contact person's row: what every contact person holds around what only this one has.
RowKind<Source> contactPersonRow(qint16 contact, const QList<Column>& ownColumns)
{
    const QList<Column> head{
        {QStringLiteral("AnspAddrId"), addressKey, ColumnMeaning::Owner, {0}},
        {QStringLiteral("AnspContactID"),
         contact == 1 ? smallNumber<1, Source> : smallNumber<2, Source>,
         ColumnMeaning::ContactNumber},
        fieldColumn<4, Source>(QStringLiteral("AnspAnrede")),
    };
    const QList<Column> flag{{QStringLiteral("AnspVIP"), smallNumber<0, Source>}};
    const QList<Column> tail{
        {QStringLiteral("AnspDied"), smallNumber<0, Source>},
        {QStringLiteral("AnspManPostGen"), smallNumber<0, Source>},
    };
    return {QStringLiteral("Ansprechpartner"),
            head + ownColumns + flag + stampColumns<Source>() + tail};
}

} // namespace

const RowKind<Source>& firstContactRow()
{
    static const RowKind<Source> kind = contactPersonRow(
        1, {
               {QStringLiteral("AnspBriefanrede"),
                [](const Source& row) {
                    return QVariant(letterGreeting(row.fields.at(4), row.fields.at(6)));
                },
                ColumnMeaning::Value,
                {4, 6},
                longestGreetingHead()},
               fieldColumn<6, Source>(QStringLiteral("AnspName"), ColumnMeaning::Surname),
               fieldColumn<5, Source>(QStringLiteral("AnspVorname"), ColumnMeaning::FirstName),
               fieldColumn<7, Source>(QStringLiteral("AnspZusatztext")),
               fieldColumn<13, Source>(QStringLiteral("AnspTelPrivat")),
               fieldColumn<12, Source>(QStringLiteral("AnspTelGesch")),
               fieldColumn<14, Source>(QStringLiteral("AnspFax")),
           });
    return kind;
}

const RowKind<Source>& secondContactRow()
{
    // The second person shares the salutation field; it gets no greeting of its own.
    static const RowKind<Source> kind = contactPersonRow(
        2, {fieldColumn<11, Source>(QStringLiteral("AnspName"), ColumnMeaning::Surname)});
    return kind;
}

const RowKind<Source>& addressFreeFieldsRow()
{
    static const RowKind<Source> kind{
        QStringLiteral("AddrFreiFelder"),
        QList<Column>{
            {QStringLiteral("AdffAddrId"), addressKey, ColumnMeaning::Owner, {0}},
            {QStringLiteral("AdffContactId"),
             [](const Source& row) { return int16Value(row.contact); }},
        } + stampColumns<Source>()};
    return kind;
}

const RowKind<Source>& companyLinkRow()
{
    static const RowKind<Source> kind{
        QStringLiteral("AddrToComp"),
        {
            {QStringLiteral("AdtCCompId"),
             [](const Source& row) { return int32Value(row.companyId); }, ColumnMeaning::Company},
            {QStringLiteral("AdtCAdreAddrId"), addressKey, ColumnMeaning::Owner, {0}},
            createDateColumn<Source>(),
            {QStringLiteral("CreateBy"),
             [](const Source& row) {
                 return QVariant(companyLinkMarker(row.companyId, row.exportKey));
             },
             ColumnMeaning::Value,
             {0},
             companyLinkMarkerExtraLength},
            changeDateColumn<Source>(),
            changeByColumn<Source>(),
            {QStringLiteral("AdtCDefPaymCond"), smallNumber<0, Source>},
            recordIdColumn<Source>(),
        }};
    return kind;
}

const RowKind<Source>& bankPlaceholderRow()
{
    static const RowKind<Source> kind{
        QStringLiteral("Banks"),
        {
            {QStringLiteral("BankAddrID"), addressKey, ColumnMeaning::Owner, {0}},
            {QStringLiteral("BankBankID"), smallNumber<-10, Source>},
            {QStringLiteral("BankName"),
             [](const Source&) { return QVariant(bankPlaceholderName()); }},
            {QStringLiteral("BankBLZ"), blank},
            {QStringLiteral("BankAccount"), blank},
            {QStringLiteral("BankDefaultConnection"), [](const Source&) { return QVariant(true); }},
            {QStringLiteral("BankAdress"), smallNumber<-10, Source>},
            createByColumn<Source>(),
            createDateColumn<Source>(),
            changeByColumn<Source>(),
            changeDateColumn<Source>(),
            recordIdColumn<Source>(),
        }};
    return kind;
}

} // namespace morv
