#include "ReportError.h"

#include "DriverWarnings.h"
#include "ErrorReporter.h"
#include "Failure.h"

namespace morv {

namespace {
const QString programTitle = QStringLiteral("MorvToOrb");
} // namespace

QString programVersion()
{
    return QString::number(MORV_VERSION_MAJOR) + u'.' + QString::number(MORV_VERSION_MINOR) + u'.' +
           QString::number(MORV_VERSION_PATCH);
}

QString versionText()
{
    return programTitle + QStringLiteral(" Verison (") + programVersion() + u')';
}

void reportError(ErrorReporter& reporter, const Failure& failure, const QString& module,
                 const QString& procedure)
{
    QString description = failure.description();
    if (failure.lineNumber() != 0)
        description += u' ' + QString::number(failure.lineNumber());
    // What the database driver said besides, where no failure took it up.
    description += driverMessagesNote(takeAllDriverMessages());
    reporter.setNumber(failure.number());
    reporter.setDescription(description);
    reporter.setVersionText(versionText());
    reporter.setModuleName(module);
    reporter.setProcedureName(procedure);
    reporter.report();
}

} // namespace morv
