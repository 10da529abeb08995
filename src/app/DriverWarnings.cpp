#include "DriverWarnings.h"

#include <QMutex>
#include <QThread>
#include <QtGlobal>

#include <deque>

namespace morv {

namespace {

// A report needs the last few, not every message of a long run.
constexpr std::size_t mostKept = 20;

// What the failure of the statement already says, with the database's own words; and the
// advice to read forward only, which every query of the program does.
const QLatin1String knownNoise[] = {
    QLatin1String("QODBCResult::exec: Unable to execute statement"),
    QLatin1String("QODBCResult::exec: unable to bind variable"),
    QLatin1String("QODBCDriver::checkHasSQLFetchScroll: Warning - Driver doesn't support "
                  "scrollable result sets"),
};

struct Kept {
    qint64 number;
    Qt::HANDLE thread;
    QString text;
};

QMutex keptLock;
std::deque<Kept> kept;
qint64 nextNumber = 0;
QtMessageHandler previousHandler = nullptr;

void keep(const QString& message)
{
    const QMutexLocker locker(&keptLock);
    kept.push_back({nextNumber++, QThread::currentThreadId(), message});
    if (kept.size() > mostKept)
        kept.pop_front();
}

void withDriverMessagesKept(QtMsgType type, const QMessageLogContext& context,
                            const QString& message)
{
    if (message.startsWith(QLatin1String("QODBC"))) {
        for (const QLatin1String& noise : knownNoise) {
            if (message.startsWith(noise))
                return;
        }
        keep(message);
        return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

void keepDriverMessages()
{
    static const bool installed = [] {
        previousHandler = qInstallMessageHandler(withDriverMessagesKept);
        return true;
    }();
    Q_UNUSED(installed);
}

qint64 driverMessagesMark()
{
    const QMutexLocker locker(&keptLock);
    return nextNumber;
}

QStringList takeDriverMessages(qint64 since)
{
    const QMutexLocker locker(&keptLock);
    const Qt::HANDLE thread = QThread::currentThreadId();
    QStringList taken;
    for (auto it = kept.begin(); it != kept.end();) {
        if (it->number >= since && it->thread == thread) {
            taken.append(it->text);
            it = kept.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

QString driverMessagesNote(QStringList messages)
{
    // The driver sets its parts apart with tabs and line ends.
    for (QString& message : messages)
        message = message.simplified();
    messages.removeDuplicates();
    if (messages.isEmpty())
        return QString();
    return QStringLiteral(" (Treiber: ") + messages.join(QStringLiteral("; ")) + u')';
}

QStringList takeAllDriverMessages()
{
    const QMutexLocker locker(&keptLock);
    QStringList taken;
    for (const Kept& message : kept)
        taken.append(message.text);
    kept.clear();
    return taken;
}

} // namespace morv
