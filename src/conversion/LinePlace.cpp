/*
 * Words a line's place in German and appends it to a failure's description.
 */
#include "LinePlace.h"

#include "Failure.h"

#include <QDir>

namespace morv {

QString LinePlace::text() const
{
    return QStringLiteral("Datei %1, Zeile %2").arg(QDir::toNativeSeparators(file)).arg(number);
}

Failure LinePlace::describe(const Failure& failure) const
{
    // Appends on each call, so a second one repeats the place.
    return failure.withDescription(failure.description() + QStringLiteral(" (") + text() + u')');
}

} // namespace morv
