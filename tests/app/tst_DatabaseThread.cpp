// The database thread's end leaves the runtime as it found it, so that the process that had it
// can end. Under MinGW a thread's thread_local objects are destroyed after their storage has
// been freed (emulated thread storage); one with a destructor that reads what it holds then
// reads whatever the heap has put there since. Qt's regular expressions kept such an object
// (PCRE2's JIT stack) on every thread that ran a compiled match, and the database thread does
// (connect strings, the SQL dialect): its end crashed inside winpthreads' key destructors, the
// crash was caught, their key lock stayed taken, and at exit libstdc++'s unload waited for that
// lock for good. The window's process never ended.
#include "DatabaseThread.h"

#include <QRegularExpression>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <thread>

using namespace morv;

namespace {

// What the allocations of other threads do to freed memory, here at once and every time: the
// blocks of the small sizes handed out after a thread's storage was freed are filled with
// ones. As a thread_local made after the thread's others it is destroyed before them.
void* scribbled[256];
std::atomic<int> scribbledCount = 0;

struct Scribbler {
    void arm() { armed = true; }
    ~Scribbler()
    {
        for (int i = 0; i < 64; ++i) {
            for (const std::size_t size : {8u, 16u, 24u, 32u}) {
                const int at = scribbledCount++;
                if (at >= int(std::size(scribbled)))
                    return;
                // Kept, where a leak check sees them: freed, they would be handed out again.
                scribbled[at] = std::malloc(size);
                std::memset(scribbled[at], 0xff, size);
            }
        }
    }
    bool armed = false;
};
thread_local Scribbler scribbler;

// True once a thread key could be made and deleted, which takes winpthreads' key lock for
// writing. A lock left taken by a thread's end never comes free: the wait is long enough for
// any machine and fails only then.
bool threadKeysCanBeMade()
{
    auto made = std::make_shared<std::atomic<bool>>(false);
    std::thread([made] {
        pthread_key_t key;
        if (pthread_key_create(&key, nullptr) == 0) {
            pthread_key_delete(key);
            *made = true;
        }
    }).detach();
    for (int waited = 0; waited < 2000 && !*made; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return *made;
}

} // namespace

class tst_DatabaseThread : public QObject {
    Q_OBJECT

private slots:
    void endsLeavingThreadKeysFree();
};

void tst_DatabaseThread::endsLeavingThreadKeysFree()
{
    for (int round = 0; round < 4; ++round) {
        DatabaseThread thread;
        thread.call([] {
            // As the connection's code matches: a pattern compiled once, matched on this thread.
            static const QRegularExpression dsn(QStringLiteral(R"(^\s*DSN\s*=)"),
                                                QRegularExpression::CaseInsensitiveOption);
            QVERIFY(dsn.match(QStringLiteral("DSN=Orb;")).hasMatch());
            scribbler.arm();
        });
    }
    QVERIFY2(threadKeysCanBeMade(), "a thread's end left winpthreads' key lock taken");
}

QTEST_GUILESS_MAIN(tst_DatabaseThread)
#include "tst_DatabaseThread.moc"
