#include "ErrorReporter.h"

#include "Clock.h"
#include "ConnectString.h"
#include "UserInteraction.h"

#include <QFile>

namespace morv {

ErrorReporter::ErrorReporter(UserInteraction& interaction, const Clock& clock)
    : interaction_(interaction), clock_(clock)
{
}

void ErrorReporter::report()
{
    // Only the description can carry a driver's words; the version, module and procedure
    // are the program's own and shown as they are.
    const QString text = QStringLiteral("Fehlernummer: %1\n"
                                        "Beschreibung: %2\n"
                                        "Version: %3\n"
                                        "Modul: %4\n"
                                        "Prozedur: %5")
                             .arg(QString::number(number_), withoutSecrets(description_, secrets_),
                                  versionText_, moduleName_, procedureName_);
    if (!errorFile_.isEmpty()) {
        // A report that cannot be written to the file is still shown.
        QFile file(errorFile_);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            QString entry = clock_.now().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
                            QStringLiteral("\r\n") + text;
            entry.replace(u'\n', QStringLiteral("\r\n"));
            entry.replace(QStringLiteral("\r\r\n"), QStringLiteral("\r\n"));
            file.write(entry.toUtf8() + "\r\n\r\n");
        }
    }
    interaction_.showMessage(QString::fromLatin1(messageTitle), text, MessageIcon::Error);
}

} // namespace morv
