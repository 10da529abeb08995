#pragma once

#include <QThread>
#include <functional>

namespace morv {

// The thread that owns the database connection. Qt Sql wants a connection used on the
// thread that opened it only, so a front end with a window opens, uses and closes the
// connection here and keeps its own thread free to draw and to answer the person.
class DatabaseThread {
public:
    DatabaseThread();
    // Ends the thread once the work in hand is done; work not yet begun is dropped.
    ~DatabaseThread();
    DatabaseThread(const DatabaseThread&) = delete;
    DatabaseThread& operator=(const DatabaseThread&) = delete;

    // Runs work on this thread and waits for it; what it throws is thrown here again. Work
    // handed over before runs first, so never call this while such work may be waiting for
    // the caller's thread.
    void call(const std::function<void()>& work);
    // Hands work over and returns at once; it runs after all work handed over before it and
    // must catch its own failures.
    void post(std::function<void()> work);
    bool isCurrent() const;

private:
    QThread thread_;
    QObject* worker_;
};

} // namespace morv
