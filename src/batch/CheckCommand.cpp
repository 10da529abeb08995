#include "CheckCommand.h"

#include "ConnectSettingCommands.h"
#include "ConsoleText.h"

#include "Clock.h"
#include "DatabaseCheck.h"

namespace morv {

int runCheck(std::optional<qint32> company, std::FILE* out, std::FILE* err)
{
    const QString connectString = connectStringForCommand(err);
    if (connectString.isEmpty())
        return 3;
    const SystemClock clock;
    const CheckReport report = checkDatabase(CheckRequest{connectString, company}, clock);
    for (const QString& line : report.lines())
        printLine(out, line);
    return report.ready() ? 0 : 3;
}

} // namespace morv
