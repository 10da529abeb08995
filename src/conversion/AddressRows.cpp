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

template <int field> QVariant exportField(const Source& row)
{
    return row.fields.at(field);
}

template <qint16 number> QVariant smallNumber(const Source&)
{
    return int16Value(number);
}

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
            {QStringLiteral("AdreAddrId"), addressKey},
            {QStringLiteral("AdreSearchField"), exportField<3>},
            {QStringLiteral("AdreStrasse"), exportField<8>},
            {QStringLiteral("AdrePlz"),
             [](const Source& row) { return QVariant(postcode(row.fields.at(9))); }},
            {QStringLiteral("AdreOrt"), exportField<10>},
            {QStringLiteral("AdreWarnstufe"), smallNumber<0>},
            {QStringLiteral("AdreDefPaymentCondition"), smallNumber<0>},
            {QStringLiteral("AdreKontenklassenID"), smallNumber<-10>},
        } + stampColumns<Source>()};
    return kind;
}

const RowKind<Source>& firstContactRow()
{
    static const RowKind<Source> kind{
        QStringLiteral("Ansprechpartner"),
        QList<Column>{
            {QStringLiteral("AnspAddrId"), addressKey},
            {QStringLiteral("AnspContactID"), smallNumber<1>},
            {QStringLiteral("AnspAnrede"), exportField<4>},
            {QStringLiteral("AnspBriefanrede"),
             [](const Source& row) {
                 return QVariant(letterGreeting(row.fields.at(4), row.fields.at(6)));
             }},
            {QStringLiteral("AnspName"), exportField<6>},
            {QStringLiteral("AnspVorname"), exportField<5>},
            {QStringLiteral("AnspZusatztext"), exportField<7>},
            {QStringLiteral("AnspTelPrivat"), exportField<13>},
            {QStringLiteral("AnspTelGesch"), exportField<12>},
            {QStringLiteral("AnspFax"), exportField<14>},
            {QStringLiteral("AnspVIP"), smallNumber<0>},
        } + stampColumns<Source>() +
            QList<Column>{
                {QStringLiteral("AnspDied"), smallNumber<0>},
                {QStringLiteral("AnspManPostGen"), smallNumber<0>},
            }};
    return kind;
}

const RowKind<Source>& secondContactRow()
{
    // The second person shares the salutation field; it gets no greeting of its own.
    static const RowKind<Source> kind{QStringLiteral("Ansprechpartner"),
                                      QList<Column>{
                                          {QStringLiteral("AnspAddrId"), addressKey},
                                          {QStringLiteral("AnspContactID"), smallNumber<2>},
                                          {QStringLiteral("AnspAnrede"), exportField<4>},
                                          {QStringLiteral("AnspName"), exportField<11>},
                                          {QStringLiteral("AnspVIP"), smallNumber<0>},
                                      } + stampColumns<Source>() +
                                          QList<Column>{
                                              {QStringLiteral("AnspDied"), smallNumber<0>},
                                              {QStringLiteral("AnspManPostGen"), smallNumber<0>},
                                          }};
    return kind;
}

const RowKind<Source>& addressFreeFieldsRow()
{
    static const RowKind<Source> kind{
        QStringLiteral("AddrFreiFelder"),
        QList<Column>{
            {QStringLiteral("AdffAddrId"), addressKey},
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
             [](const Source& row) { return int32Value(row.companyId); }},
            {QStringLiteral("AdtCAdreAddrId"), addressKey},
            createDateColumn<Source>(),
            {QStringLiteral("CreateBy"),
             [](const Source& row) {
                 return QVariant(companyLinkMarker(row.companyId, row.exportKey));
             }},
            changeDateColumn<Source>(),
            changeByColumn<Source>(),
            {QStringLiteral("AdtCDefPaymCond"), smallNumber<0>},
            recordIdColumn<Source>(),
        }};
    return kind;
}

const RowKind<Source>& bankPlaceholderRow()
{
    static const RowKind<Source> kind{
        QStringLiteral("Banks"),
        {
            {QStringLiteral("BankAddrID"), addressKey},
            {QStringLiteral("BankBankID"), smallNumber<-10>},
            {QStringLiteral("BankName"),
             [](const Source&) { return QVariant(bankPlaceholderName()); }},
            {QStringLiteral("BankBLZ"), blank},
            {QStringLiteral("BankAccount"), blank},
            {QStringLiteral("BankDefaultConnection"), [](const Source&) { return QVariant(true); }},
            {QStringLiteral("BankAdress"), smallNumber<-10>},
            createByColumn<Source>(),
            createDateColumn<Source>(),
            changeByColumn<Source>(),
            changeDateColumn<Source>(),
            recordIdColumn<Source>(),
        }};
    return kind;
}

} // namespace morv
