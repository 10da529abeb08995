#pragma once

#include <QString>

namespace morv {

class ErrorReporter;
class Failure;

// "MorvToOrb Verison (1.0.3)", as support has always read it in the reports.
QString versionText();
// "1.0.3".
QString programVersion();

// Hands a failure with its module and procedure to the ErrorReporter, item by item in the
// order the reporter expects, and has it report.
void reportError(ErrorReporter& reporter, const Failure& failure, const QString& module,
                 const QString& procedure);

} // namespace morv
