// morvtoorb-latencyproxy between a client and a server of this test: the bytes arrive unchanged
// in both directions, connections are independent, a close reaches the other side after the
// data sent before it, and every chunk arrives no earlier than the delay allows.
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <future>
#include <random>
#include <thread>
#include <vector>

namespace {

// A socket of the test; a call that blocks longer than this fails instead of hanging the run.
class Socket {
public:
    // Takes ownership of the descriptor. For -1, the default or the result of a failed call, the
    // setsockopt() calls fail without effect, so callers wrap first and ask isValid() afterwards.
    explicit Socket(int fd = -1) : fd_(fd)
    {
        // A recv(), send() or accept4() that hits the limit returns -1 with EAGAIN; the read
        // helpers report that as a failure, the loop of EchoServer waits again.
        const timeval guard{30, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
        const int on = 1;
        // Otherwise the kernel could hold a small write until earlier ones are acknowledged and
        // merge it with the next, adding a wait of its own.
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket& operator=(Socket&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Socket() { close(); }

    int fd() const { return fd_; }
    bool isValid() const { return fd_ >= 0; }
    void close()
    {
        // fd_ is -1 before the system call runs, so a later close() or the destructor cannot close
        // a number that another thread has been given meanwhile.
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }

private:
    int fd_;
};

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Binding to port 0 lets the kernel choose a free port, which getsockname() then reads back into
// address. On failure the Socket is invalid and *port keeps its value.
Socket listenOnLoopback(quint16* port)
{
    Socket listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (bind(listener.fd(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener.fd(), 64) != 0 ||
        getsockname(listener.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return Socket();
    *port = ntohs(address.sin_port);
    return listener;
}

Socket connectToLoopback(quint16 port)
{
    Socket client(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = loopback(port);
    if (connect(client.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return Socket();
    return client;
}

Socket acceptOne(const Socket& listener)
{
    return Socket(accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
}

// Sends in pieces of 1 to maxPiece bytes, each its own write.
bool sendInPieces(int fd, const QByteArray& bytes, qsizetype maxPiece, unsigned seed = 1)
{
    std::minstd_rand random(seed);
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // With maxPiece 40 the remainder is 0 to 39 and the piece 1 to 40 bytes, cut to what is
        // left. maxPiece must be at least 1, since a remainder by 0 is undefined.
        const qsizetype piece =
            std::min<qsizetype>(bytes.size() - sent, 1 + qsizetype(random() % maxPiece));
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // end the test program.
        const ssize_t n = send(fd, bytes.constData() + sent, piece, MSG_NOSIGNAL);
        if (n <= 0 && errno != EINTR)
            return false;
        // send() may take less than asked, so only what it took counts; an interrupted call adds
        // 0.
        sent += std::max<ssize_t>(n, 0);
    }
    return true;
}

// The size is the upper bound of a piece, not its length: seed 1 draws 48271 first, so 100'000
// bytes start with a write of 48'272 and the next is 5'795. The 1 keeps the bound valid for an
// empty array, which sends nothing.
bool sendBytes(int fd, const QByteArray& bytes)
{
    return sendInPieces(fd, bytes, std::max<qsizetype>(bytes.size(), 1));
}

// Everything up to the end of the stream; a read error or the guard's time out ends it early
// and leaves *ended false.
QByteArray readToEnd(int fd, bool* ended = nullptr)
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (ended)
            *ended = n == 0;
        if (n <= 0)
            return bytes;
        bytes.append(buffer, n);
    }
}

// Only counts the bytes and drops them. It never asks for more than is missing, so bytes of a
// later chunk stay in the socket.
bool readExactly(int fd, qsizetype size)
{
    std::vector<char> buffer(size);
    qsizetype got = 0;
    while (got < size) {
        const ssize_t n = recv(fd, buffer.data() + got, size - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

// Every byte value, in an order that differs with the seed.
QByteArray noise(qsizetype size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(random() & 0xFF);
    return bytes;
}

// Echoes every connection it accepts until the client closes, then closes too.
class EchoServer {
public:
    EchoServer() : listener_(listenOnLoopback(&port_))
    {
        // Started in the body, when echoes_ exists too; in the initialiser list the thread could
        // use the vector before its construction.
        acceptor_ = std::thread([this] {
            for (;;) {
                const int fd = accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) {
                    // EAGAIN only means that no client came within the listener's limit. Other
                    // errors, such as the one after the destructor's shutdown(), end the thread.
                    if (errno == EAGAIN || errno == EINTR)
                        continue;
                    return;
                }
                // Only the accepting thread touches echoes_ until the destructor has joined it, so
                // no lock is needed. The echo thread owns fd through its Socket, whose end closes
                // the connection.
                echoes_.emplace_back([fd] {
                    Socket connection(fd);
                    char buffer[65536];
                    ssize_t n;
                    while ((n = recv(connection.fd(), buffer, sizeof buffer, 0)) > 0) {
                        if (!sendBytes(connection.fd(), QByteArray(buffer, n)))
                            return;
                    }
                });
            }
        });
    }
    ~EchoServer()
    {
        // On Linux this makes a blocked accept4() return with an error. The echo threads then end
        // with their connections, so a client left open would hold up the joins until the time
        // limit.
        shutdown(listener_.fd(), SHUT_RDWR);
        acceptor_.join();
        for (std::thread& echo : echoes_)
            echo.join();
    }

    quint16 port() const { return port_; }

private:
    // Must stay before listener_, whose initialiser calls listenOnLoopback(&port_): a port_
    // initialised later would be set back to 0.
    quint16 port_ = 0;
    Socket listener_;
    std::thread acceptor_;
    std::vector<std::thread> echoes_;
};

// One proxy process. start() comes first, port() is 0 until it succeeds, and stop() or the
// destructor ends the process.
class Proxy {
public:
    // Starts the proxy in front of the target and reads the port it reports.
    bool start(quint16 targetPort, int delayUs)
    {
        process_.start(QStringLiteral(MORV_LATENCYPROXY),
                       {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                        QStringLiteral("--target"), QStringLiteral("127.0.0.1:%1").arg(targetPort),
                        QStringLiteral("--delay-us"), QString::number(delayUs)});
        // Looks for a buffered line before waiting, as the wait is for new data only, and goes on
        // while the line is incomplete. A process that ends or stays silent for 30 seconds fails.
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(30000))
                return false;
        }
        static const QRegularExpression reported(
            QStringLiteral(R"(^listening 127\.0\.0\.1:(\d+)\n$)"));
        const QRegularExpressionMatch match =
            reported.match(QString::fromUtf8(process_.readLine()));
        // toUShort() yields 0 for a number above 65535, so 0 covers a line of another form and a
        // port out of range alike.
        port_ = match.hasMatch() ? match.captured(1).toUShort() : 0;
        return port_ != 0;
    }

    // The exit status after the signal, -1 when it did not end normally.
    int stop(int signal = SIGTERM)
    {
        // processId() is 0 when nothing runs, and kill() with 0 would signal the test's own
        // process group.
        if (process_.state() == QProcess::NotRunning)
            return -1;
        ::kill(pid_t(process_.processId()), signal);
        if (!process_.waitForFinished(30000) || process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }

    ~Proxy()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    quint16 port() const { return port_; }
    QByteArray remainingOutput() { return process_.readAllStandardOutput(); }

private:
    QProcess process_;
    quint16 port_ = 0;
};

// A client connected through the proxy and the server side of the same connection.
struct Pair {
    Socket client;
    Socket server;
};

// The listener must be the proxy's target. The server side is accepted only if the client
// connected first, so the tests need to check server alone.
Pair connectThrough(const Proxy& proxy, const Socket& listener)
{
    Pair pair;
    pair.client = connectToLoopback(proxy.port());
    if (pair.client.isValid())
        pair.server = acceptOne(listener);
    return pair;
}

constexpr int someDelayUs = 250;

} // namespace

// Qt Test runs a function once for each row of its _data function. A failed QVERIFY or QCOMPARE
// returns at once, so clean-up rests on destructors, and each test starts a proxy process of its
// own.
class tst_LatencyProxy : public QObject {
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
    void stopsOnSignal_data();
    void stopsOnSignal();
    void bytesPassUnchangedBothWays_data();
    void bytesPassUnchangedBothWays();
    void connectionsAreIndependent();
    void closeIsPassedOnAfterTheData_data();
    void closeIsPassedOnAfterTheData();
    void unreachableTargetClosesTheClient();
    void everyChunkIsHeldBackByTheDelay_data();
    void everyChunkIsHeldBackByTheDelay();
};

// Only the help row may end with 0; a refused command line must give 2. Port 0 is valid for
// listening, where the kernel chooses, but not as a target.
void tst_LatencyProxy::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    const QString listen = QStringLiteral("--listen");
    const QString target = QStringLiteral("--target");
    const QString delay = QStringLiteral("--delay-us");
    const QString here = QStringLiteral("127.0.0.1:0");
    const QString there = QStringLiteral("127.0.0.1:5432");
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0;
    QTest::newRow("nothing") << QStringList{} << 2;
    QTest::newRow("no target") << QStringList{listen, here, delay, "250"} << 2;
    QTest::newRow("no delay") << QStringList{listen, here, target, there} << 2;
    QTest::newRow("option without value") << QStringList{listen, here, target, there, delay} << 2;
    QTest::newRow("unknown option")
        << QStringList{listen, here, target, there, delay, "250", "--verbose", "1"} << 2;
    QTest::newRow("no port") << QStringList{listen, "127.0.0.1", target, there, delay, "250"} << 2;
    QTest::newRow("port too large")
        << QStringList{listen, "127.0.0.1:65536", target, there, delay, "250"} << 2;
    QTest::newRow("target port 0")
        << QStringList{listen, here, target, "127.0.0.1:0", delay, "250"} << 2;
    QTest::newRow("negative delay") << QStringList{listen, here, target, there, delay, "-1"} << 2;
    QTest::newRow("delay with unit")
        << QStringList{listen, here, target, there, delay, "250us"} << 2;
}

void tst_LatencyProxy::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QProcess process;
    process.start(QStringLiteral(MORV_LATENCYPROXY), arguments);
    // A command line accepted by mistake would leave the proxy running and fail here after 30
    // seconds.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    const QByteArray usage = "Usage: morvtoorb-latencyproxy --listen HOST:PORT";
    if (status == 0) {
        QVERIFY(process.readAllStandardOutput().startsWith(usage));
    } else {
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        QVERIFY(process.readAllStandardError().contains(usage));
    }
}

void tst_LatencyProxy::stopsOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void tst_LatencyProxy::stopsOnSignal()
{
    QFETCH(int, signal);
    quint16 targetPort = 0;
    const Socket listener = listenOnLoopback(&targetPort);
    Proxy proxy;
    QVERIFY(proxy.start(targetPort, someDelayUs));
    // A connection still open does not keep it from ending.
    const Pair pair = connectThrough(proxy, listener);
    QVERIFY(pair.server.isValid());
    QCOMPARE(proxy.stop(signal), 0);
    QCOMPARE(proxy.remainingOutput(), QByteArray());
}

void tst_LatencyProxy::bytesPassUnchangedBothWays_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("maxPiece");
    // minstd_rand with seed 1 gives 48271, 48271 % 7 is 6 and 1 + 6 is 7, so all bytes go in a
    // single write.
    QTest::newRow("one small write") << 7 << 7;
    QTest::newRow("many small writes") << 50'000 << 40;
    QTest::newRow("large transfer") << 6 * 1024 * 1024 << 300'000;
}

void tst_LatencyProxy::bytesPassUnchangedBothWays()
{
    QFETCH(int, size);
    QFETCH(int, maxPiece);
    quint16 targetPort = 0;
    const Socket listener = listenOnLoopback(&targetPort);
    Proxy proxy;
    QVERIFY(proxy.start(targetPort, someDelayUs));
    const Pair pair = connectThrough(proxy, listener);
    QVERIFY(pair.server.isValid());

    // Both sides write at the same time and then close their sending half; each reads what
    // the other sent up to the end of the stream.
    const QByteArray up = noise(size, 1);
    const QByteArray down = noise(size, 2);
    // The sending half is closed even after a failed send, so that the reader sees an end instead
    // of waiting for its time limit.
    auto writeAndClose = [maxPiece](int fd, const QByteArray& bytes) {
        const bool sent = sendInPieces(fd, bytes, maxPiece);
        shutdown(fd, SHUT_WR);
        return sent;
    };
    bool clientSawEnd = false;
    bool serverSawEnd = false;
    // Writers and readers run together because 6 MiB each way can fill the buffers in between; if
    // both ends wrote everything before reading, they could block each other. The futures are
    // declared after pair, so on an early return they wait for their threads before the sockets
    // close.
    auto clientSends = std::async(std::launch::async, writeAndClose, pair.client.fd(), up);
    auto serverSends = std::async(std::launch::async, writeAndClose, pair.server.fd(), down);
    auto serverGets = std::async(std::launch::async, readToEnd, pair.server.fd(), &serverSawEnd);
    const QByteArray clientGot = readToEnd(pair.client.fd(), &clientSawEnd);
    const QByteArray serverGot = serverGets.get();
    QVERIFY(clientSends.get());
    QVERIFY(serverSends.get());
    QVERIFY(serverSawEnd);
    QVERIFY(clientSawEnd);
    QCOMPARE(serverGot.size(), up.size());
    QVERIFY(serverGot == up);
    QCOMPARE(clientGot.size(), down.size());
    QVERIFY(clientGot == down);
    QCOMPARE(proxy.stop(), 0);
}

void tst_LatencyProxy::connectionsAreIndependent()
{
    // Declared before proxy and clients and so destroyed last, when the connections its destructor
    // waits for are gone.
    EchoServer echo;
    Proxy proxy;
    QVERIFY(proxy.start(echo.port(), someDelayUs));
    // All connections stand before any data flows, then all talk at once.
    constexpr int count = 8;
    std::vector<Socket> clients;
    for (int i = 0; i < count; ++i) {
        clients.push_back(connectToLoopback(proxy.port()));
        QVERIFY(clients.back().isValid());
    }
    std::vector<std::future<QByteArray>> answers;
    for (int i = 0; i < count; ++i) {
        answers.push_back(std::async(std::launch::async, [fd = clients[i].fd(), i] {
            // The data differs per connection, so bytes that land in the wrong one are noticed. A
            // failed send gives an empty answer, which never equals 200'000 bytes.
            if (!sendInPieces(fd, noise(200'000, 10 + i), 5'000, i))
                return QByteArray();
            shutdown(fd, SHUT_WR);
            return readToEnd(fd);
        }));
    }
    for (int i = 0; i < count; ++i)
        QVERIFY2(answers[i].get() == noise(200'000, 10 + i), qPrintable(QString::number(i)));
    QCOMPARE(proxy.stop(), 0);
}

void tst_LatencyProxy::closeIsPassedOnAfterTheData_data()
{
    QTest::addColumn<bool>("clientCloses");
    QTest::newRow("client closes") << true;
    QTest::newRow("server closes") << false;
}

void tst_LatencyProxy::closeIsPassedOnAfterTheData()
{
    QFETCH(bool, clientCloses);
    quint16 targetPort = 0;
    const Socket listener = listenOnLoopback(&targetPort);
    Proxy proxy;
    QVERIFY(proxy.start(targetPort, someDelayUs));
    Pair pair = connectThrough(proxy, listener);
    QVERIFY(pair.server.isValid());
    Socket& closing = clientCloses ? pair.client : pair.server;
    const Socket& staying = clientCloses ? pair.server : pair.client;

    // The last words are still queued in the proxy when the close reaches it.
    const QByteArray lastWords = noise(300'000, 3);
    auto reader = std::async(std::launch::async, [fd = staying.fd()] {
        bool ended = false;
        const QByteArray got = readToEnd(fd, &ended);
        return ended ? got : QByteArray("no end of stream");
    });
    QVERIFY(sendBytes(closing.fd(), lastWords));
    // Closes both directions, unlike shutdown(). The staying side has sent nothing; unread data
    // here would make the kernel reset the connection instead of ending it.
    closing.close();
    QVERIFY(reader.get() == lastWords);
    QCOMPARE(proxy.stop(), 0);
}

void tst_LatencyProxy::unreachableTargetClosesTheClient()
{
    quint16 closedPort = 0;
    listenOnLoopback(&closedPort); // closed again at once: nothing listens there
    Proxy proxy;
    QVERIFY(proxy.start(closedPort, someDelayUs));
    const Socket client = connectToLoopback(proxy.port());
    QVERIFY(client.isValid());
    char byte;
    // 0 is an orderly close; a reset or the time limit gives -1 and fails. The stop() below then
    // shows that the proxy outlived the failed connection.
    QCOMPARE(recv(client.fd(), &byte, 1, 0), ssize_t(0));
    QCOMPARE(proxy.stop(), 0);
}

void tst_LatencyProxy::everyChunkIsHeldBackByTheDelay_data()
{
    QTest::addColumn<int>("delayUs");
    QTest::newRow("below a millisecond") << 250;
    QTest::newRow("several milliseconds") << 3000;
}

void tst_LatencyProxy::everyChunkIsHeldBackByTheDelay()
{
    QFETCH(int, delayUs);
    quint16 targetPort = 0;
    const Socket listener = listenOnLoopback(&targetPort);
    Proxy proxy;
    QVERIFY(proxy.start(targetPort, delayUs));
    const Pair pair = connectThrough(proxy, listener);
    QVERIFY(pair.server.isValid());

    // One way at a time, measured from before the write to after the read: a lower bound only,
    // which a loaded machine cannot break.
    using Clock = std::chrono::steady_clock;
    const auto delay = std::chrono::microseconds(delayUs);
    for (int i = 0; i < 20; ++i) {
        // Sizes run 1, 2, 3, 4, then 100'000 for i = 4, 9, 14 and 19, so small chunks alternate
        // with large ones.
        const qsizetype size = i % 5 == 4 ? 100'000 : 1 + i;
        const QByteArray request = noise(size, i);
        const auto requested = Clock::now();
        QVERIFY(sendBytes(pair.client.fd(), request));
        QVERIFY(readExactly(pair.server.fd(), size));
        // Ends the first interval and starts the second, just before the server writes. It is
        // taken after the last byte has arrived, so the interval contains the whole delay.
        const auto received = Clock::now();
        QVERIFY(sendBytes(pair.server.fd(), request));
        QVERIFY(readExactly(pair.client.fd(), size));
        const auto answered = Clock::now();
        QVERIFY2(received - requested >= delay, qPrintable(QString::number(i)));
        QVERIFY2(answered - received >= delay, qPrintable(QString::number(i)));
    }
    QCOMPARE(proxy.stop(), 0);
}

QTEST_GUILESS_MAIN(tst_LatencyProxy)
#include "tst_LatencyProxy.moc"
