#include "ConnectName.h"

#include "Failure.h"

namespace morv {

namespace {

constexpr qsizetype largestPosition = 32767;
constexpr int overflowNumber = 6; // the runtime's number for a value beyond its type

// Upper case one character at a time, so that positions in the result are positions in the
// stored text ("ß" would otherwise become "SS").
QString upperKeepingPositions(const QString& text)
{
    QString upper = text;
    for (QChar& c : upper)
        c = c.toUpper();
    return upper;
}

} // namespace

QString cutConnectName(const QString& connectString, const QString& key)
{
    const QString upper = upperKeepingPositions(connectString);
    const qsizetype keyIndex = upper.indexOf(key.toUpper());
    if (keyIndex < 0)
        throw Failure(FailureNumber::Runtime,
                      QStringLiteral("\"%1\" fehlt im Connectstring").arg(key));
    const qsizetype endIndex = upper.indexOf(u';', keyIndex);
    if (endIndex < 0)
        throw Failure(FailureNumber::Runtime,
                      QStringLiteral("Nach \"%1\" folgt kein \";\" im Connectstring").arg(key));
    if (keyIndex + 1 > largestPosition || endIndex + 1 > largestPosition)
        throw Failure(overflowNumber,
                      QStringLiteral("Überlauf: \"%1\" oder das folgende \";\" liegt hinter "
                                     "Position %2 im Connectstring")
                          .arg(key)
                          .arg(largestPosition));
    const qsizetype start = keyIndex + key.size();
    return connectString.mid(start, endIndex - start);
}

} // namespace morv
