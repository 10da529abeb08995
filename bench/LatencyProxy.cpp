// morvtoorb-latencyproxy: forwards TCP connections to a server and holds every chunk of data
// back by a fixed time in each direction, so that a database server on this machine answers as
// one across a LAN or a VPN would.
//
//   morvtoorb-latencyproxy --listen 127.0.0.1:0 --target 127.0.0.1:5432 --delay-us 250
//
// Once it accepts connections it prints "listening HOST:PORT" with the actual port; it runs
// until SIGTERM or SIGINT. Exit status: 0 stopped by a signal, 1 cannot listen, 2 a wrong
// command line.
//
// Each direction of a connection is a reader and a writer thread with a queue between them.
// The reader stamps a chunk as it arrives; the writer sends it at stamp + delay. So every chunk
// is late by the same time however much is queued, order is kept, and a round trip gains twice
// the delay. The writer sleeps until shortly before the time and spins the rest: a sleep alone
// overshoots by tens of microseconds, which would blur a delay of a quarter millisecond.

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace morv {

namespace {

constexpr const char* usageText =
    "Usage: morvtoorb-latencyproxy --listen HOST:PORT --target HOST:PORT --delay-us N\n"
    "\n"
    "Forwards every connection made to the listening address to the target and holds\n"
    "every chunk of data back by N microseconds in each direction: a request and its\n"
    "answer gain twice N. PORT 0 in --listen lets the system choose a free port.\n"
    "Once it accepts connections it prints \"listening HOST:PORT\" with the actual port;\n"
    "it runs until SIGTERM or SIGINT.\n"
    "\n"
    "Exit status: 0 stopped by a signal, 1 cannot listen, 2 a wrong command line.\n";

constexpr std::int64_t maxDelayUs = 10'000'000;
// Sleeping ends this much before a chunk is due; the rest is spun. Enough for the wake-up
// latency of a busy machine, small enough to cost little processor time.
constexpr std::int64_t spinNs = 100'000;
constexpr std::size_t chunkBytes = 64 * 1024;
// The most a writer sends at once of the chunks that are due.
constexpr std::size_t batchBytes = 1024 * 1024;
// A reader waits while this much is queued, so a slow receiver cannot make the proxy grow.
constexpr std::size_t queueLimitBytes = 16 * 1024 * 1024;

std::int64_t toNs(const timespec& ts)
{
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

std::int64_t nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return toNs(ts);
}

void waitUntil(std::int64_t dueNs)
{
    const std::int64_t wakeNs = dueNs - spinNs;
    if (wakeNs > nowNs()) {
        const timespec wake{static_cast<time_t>(wakeNs / 1'000'000'000),
                            static_cast<long>(wakeNs % 1'000'000'000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
        }
    }
    while (nowNs() < dueNs) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

// A chunk without bytes stands for the end of the stream.
struct Chunk {
    std::int64_t dueNs = 0;
    std::vector<char> bytes;
};

class ChunkQueue {
public:
    void push(Chunk chunk)
    {
        {
            std::unique_lock lock(mutex_);
            spaceFree_.wait(lock, [&] { return queuedBytes_ < queueLimitBytes; });
            queuedBytes_ += chunk.bytes.size();
            chunks_.push_back(std::move(chunk));
        }
        chunkQueued_.notify_one();
    }

    Chunk pop()
    {
        Chunk chunk;
        {
            std::unique_lock lock(mutex_);
            chunkQueued_.wait(lock, [&] { return !chunks_.empty(); });
            chunk = std::move(chunks_.front());
            chunks_.pop_front();
            queuedBytes_ -= chunk.bytes.size();
        }
        spaceFree_.notify_one();
        return chunk;
    }

    // Appends the data of the chunks at the front that are due by nowNs, up to about
    // batchBytes in all; an end of the stream stays queued.
    void appendDue(std::int64_t nowNs, std::vector<char>& bytes)
    {
        bool taken = false;
        {
            std::lock_guard lock(mutex_);
            while (!chunks_.empty() && bytes.size() < batchBytes &&
                   !chunks_.front().bytes.empty() && chunks_.front().dueNs <= nowNs) {
                const std::vector<char>& next = chunks_.front().bytes;
                bytes.insert(bytes.end(), next.begin(), next.end());
                queuedBytes_ -= next.size();
                chunks_.pop_front();
                taken = true;
            }
        }
        if (taken)
            spaceFree_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable chunkQueued_;
    std::condition_variable spaceFree_;
    std::deque<Chunk> chunks_;
    std::size_t queuedBytes_ = 0;
};

// Shared by the four threads of a connection; the last one to finish closes both sockets.
struct Connection {
    Connection(int client, int server) : client(client), server(server) {}
    ~Connection()
    {
        close(client);
        close(server);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const int client;
    const int server;
    ChunkQueue toServer;
    ChunkQueue toClient;
};

// The kernel stamps arriving data (SO_TIMESTAMPNS), so a chunk counts from its arrival and not
// from the moment the reader got to it: waking a thread takes tens of microseconds on a busy
// machine, which would be added to every delay. The stamp is wall-clock time; only its age is
// taken from it. Of several segments read at once, the stamp is the last one's.
std::int64_t arrivalNs(msghdr& message)
{
    const std::int64_t now = nowNs();
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS)
            continue;
        timespec stamp{};
        std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
        timespec wall{};
        clock_gettime(CLOCK_REALTIME, &wall);
        const std::int64_t ageNs = toNs(wall) - toNs(stamp);
        if (ageNs >= 0 && ageNs < 1'000'000'000)
            return now - ageNs;
    }
    return now;
}

void readInto(std::shared_ptr<Connection> connection, bool fromClient, std::int64_t delayNs)
{
    const int from = fromClient ? connection->client : connection->server;
    ChunkQueue& queue = fromClient ? connection->toServer : connection->toClient;
    const int on = 1;
    setsockopt(from, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    std::vector<char> buffer(chunkBytes);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    for (;;) {
        iovec data{buffer.data(), buffer.size()};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(from, &message, 0);
        if (n < 0 && errno == EINTR)
            continue;
        const std::int64_t dueNs = arrivalNs(message) + delayNs;
        if (n <= 0) {
            queue.push({dueNs, {}});
            return;
        }
        queue.push({dueNs, std::vector<char>(buffer.data(), buffer.data() + n)});
    }
}

bool sendAll(int to, const std::vector<char>& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(to, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void writeFrom(std::shared_ptr<Connection> connection, bool toServer)
{
    const int from = toServer ? connection->client : connection->server;
    const int to = toServer ? connection->server : connection->client;
    ChunkQueue& queue = toServer ? connection->toServer : connection->toClient;
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    bool receiverGone = false;
    for (;;) {
        Chunk chunk = queue.pop();
        if (receiverGone) {
            if (chunk.bytes.empty())
                return;
            continue;
        }
        waitUntil(chunk.dueNs);
        if (chunk.bytes.empty()) {
            // The sender closed: the receiver learns it after everything sent before.
            shutdown(to, SHUT_WR);
            return;
        }
        // What came due while this chunk waited goes out with it: one write instead of many
        // when data streams.
        queue.appendDue(nowNs(), chunk.bytes);
        if (!sendAll(to, chunk.bytes)) {
            // The receiver is gone. Ending its socket ends the other direction once that has
            // delivered what it holds; the rest of this direction is dropped.
            receiverGone = true;
            shutdown(to, SHUT_RDWR);
            shutdown(from, SHUT_RD);
        }
    }
}

void setNoDelay(int socket)
{
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void serve(int client, sockaddr_storage target, socklen_t targetLength, std::int64_t delayNs)
{
    const int server = socket(target.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0) {
        close(client);
        return;
    }
    if (connect(server, reinterpret_cast<const sockaddr*>(&target), targetLength) != 0) {
        std::fprintf(stderr, "morvtoorb-latencyproxy: cannot reach the target: %s\n",
                     std::strerror(errno));
        close(server);
        close(client);
        return;
    }
    setNoDelay(client);
    setNoDelay(server);
    auto connection = std::make_shared<Connection>(client, server);
    std::thread(readInto, connection, true, delayNs).detach();
    std::thread(readInto, connection, false, delayNs).detach();
    std::thread(writeFrom, connection, true).detach();
    writeFrom(std::move(connection), false);
}

struct Endpoint {
    sockaddr_storage address{};
    socklen_t length = 0;
};

std::optional<std::int64_t> parseNumber(std::string_view text, std::int64_t low, std::int64_t high)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
        value > high)
        return std::nullopt;
    return value;
}

// HOST:PORT, an IPv6 address in brackets ([::1]:5432).
std::optional<Endpoint> parseEndpoint(std::string_view text, bool forListening)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string host(text.substr(0, colon));
    const std::string port(text.substr(colon + 1));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host.empty() || !parseNumber(port, forListening ? 0 : 1, 65535))
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (forListening ? AI_PASSIVE : 0);
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        return std::nullopt;
    Endpoint endpoint;
    std::memcpy(&endpoint.address, found->ai_addr, found->ai_addrlen);
    endpoint.length = found->ai_addrlen;
    freeaddrinfo(found);
    return endpoint;
}

std::string describe(const sockaddr_storage& address)
{
    char host[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &in6.sin6_addr, host, sizeof host);
        return "[" + std::string(host) + "]:" + std::to_string(ntohs(in6.sin6_port));
    }
    const auto& in4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &in4.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(in4.sin_port));
}

int wrongCommandLine(const char* why)
{
    std::fprintf(stderr, "morvtoorb-latencyproxy: %s\n\n%s", why, usageText);
    return 2;
}

int run(int argc, char** argv)
{
    std::optional<Endpoint> listenAt;
    std::optional<Endpoint> target;
    std::optional<std::int64_t> delayUs;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help") {
            std::fputs(usageText, stdout);
            return 0;
        }
        if (i + 1 == argc)
            return wrongCommandLine("an option without a value, or an unknown one");
        const std::string_view value = argv[++i];
        if (option == "--listen") {
            if (!(listenAt = parseEndpoint(value, true)))
                return wrongCommandLine("--listen needs HOST:PORT");
        } else if (option == "--target") {
            if (!(target = parseEndpoint(value, false)))
                return wrongCommandLine("--target needs HOST:PORT with a port from 1 to 65535");
        } else if (option == "--delay-us") {
            if (!(delayUs = parseNumber(value, 0, maxDelayUs)))
                return wrongCommandLine("--delay-us needs microseconds from 0 to 10000000");
        } else {
            return wrongCommandLine("unknown option");
        }
    }
    if (!listenAt || !target || !delayUs)
        return wrongCommandLine("--listen, --target and --delay-us are all needed");

    // The stop signals are taken from a descriptor, in the accept loop; every thread started
    // later inherits the mask, so none of them is interrupted.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);

    const int listener = socket(listenAt->address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (stopFd < 0 || listener < 0 ||
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(listener, reinterpret_cast<const sockaddr*>(&listenAt->address), listenAt->length) !=
            0 ||
        listen(listener, SOMAXCONN) != 0) {
        std::fprintf(stderr, "morvtoorb-latencyproxy: cannot listen: %s\n", std::strerror(errno));
        return 1;
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    std::printf("listening %s\n", describe(bound).c_str());
    std::fflush(stdout);

    const std::int64_t delayNs = *delayUs * 1000;
    pollfd watched[] = {{listener, POLLIN, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0)
            continue;
        if (watched[1].revents)
            return 0;
        if (!watched[0].revents)
            continue;
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        try {
            std::thread(serve, client, target->address, target->length, delayNs).detach();
        } catch (const std::system_error&) {
            close(client);
        }
    }
}

} // namespace

} // namespace morv

int main(int argc, char** argv)
{
    return morv::run(argc, argv);
}
