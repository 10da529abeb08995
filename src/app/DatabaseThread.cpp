#include "DatabaseThread.h"

#include <exception>

namespace morv {

DatabaseThread::DatabaseThread() : worker_(new QObject)
{
    thread_.setObjectName(QStringLiteral("database"));
    worker_->moveToThread(&thread_);
    thread_.start();
}

DatabaseThread::~DatabaseThread()
{
    thread_.quit();
    thread_.wait();
    delete worker_;
}

void DatabaseThread::call(const std::function<void()>& work)
{
    if (isCurrent()) {
        work();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        worker_,
        [&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

void DatabaseThread::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(
        worker_,
        [work = std::move(work)] {
            try {
                work();
            } catch (...) {
                // Nothing may leave the thread's event loop; the work reports its own failures.
            }
        },
        Qt::QueuedConnection);
}

bool DatabaseThread::isCurrent() const
{
    return QThread::currentThread() == &thread_;
}

} // namespace morv
