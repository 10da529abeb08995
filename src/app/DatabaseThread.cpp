#include "DatabaseThread.h"

#include <condition_variable>
#include <exception>
#include <mutex>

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
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::exception_ptr error;
    post([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        const std::lock_guard lock(mutex);
        done = true;
        // Under the lock: once the caller sees done, nothing here is touched any more.
        doneChanged.notify_one();
    });
    std::unique_lock lock(mutex);
    doneChanged.wait(lock, [&] { return done; });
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
