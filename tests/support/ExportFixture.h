#pragma once

#include <QByteArray>
#include <QStringList>

namespace morv::test {

// One export line as the old system writes it: every field in double quotes, separated by
// commas, in Windows-1252. Texts may hold raw bytes written as \x escapes through
// QString::fromLatin1 (for the DOS umlauts).
inline QByteArray exportLine(const QStringList& fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += '"' + fields.at(i).toLatin1() + '"';
    }
    return line;
}

// A DebiAddr line: key, search term, salutation, first name, surname, street, postcode,
// town, second contact; the rest filled with plain values.
struct AddressFields {
    QString key;
    QString search = QStringLiteral("MUSTER");
    QString salutation = QStringLiteral("Herr");
    QString firstName = QStringLiteral("Hans");
    QString surname = QStringLiteral("Muster");
    QString extra = QStringLiteral("Zusatz");
    QString street = QStringLiteral("Hauptstr. 1");
    QString postcode = QStringLiteral("12345");
    QString town = QStringLiteral("Musterstadt");
    QString second;
    QString phoneWork = QStringLiteral("030 111");
    QString phonePrivate = QStringLiteral("030 222");
    QString fax = QStringLiteral("030 333");

    QByteArray line() const
    {
        return exportLine({key, QStringLiteral("x1"), QStringLiteral("x2"), search, salutation,
                           firstName, surname, extra, street, postcode, town, second, phoneWork,
                           phonePrivate, fax});
    }
};

struct VehicleFields {
    QString owner;
    QString plate = QStringLiteral("HH-AB 123");
    QString makeType = QStringLiteral("VW Golf GTI");
    QString colour = QStringLiteral("rot");
    QString chassis = QStringLiteral("WVWZZZ1JZ3W000001");
    QString firstRegistration = QStringLiteral("15031998");

    QByteArray line() const
    {
        return exportLine({owner, plate, makeType, colour, chassis, firstRegistration});
    }
};

inline QByteArray joinLines(const QList<QByteArray>& lines)
{
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + "\r\n";
    return out;
}

} // namespace morv::test
