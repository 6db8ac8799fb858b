// Latency of the service while thousands of connections sit idle on it: 2,000 sockets are
// opened and send nothing, then GET /healthz and a 100-node PUT are timed, each on a
// connection of its own, and the idle sockets are checked to be still open.
// Prints one figure a line.
#include "apiserver.h"
#include "crypto.h"
#include "store.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <sys/socket.h>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;

constexpr int kIdleSockets = 2000;
constexpr auto kTimeout = std::chrono::seconds(10);

// The idle sockets, the service's own and a few more must fit under the descriptor limit.
void raiseDescriptorLimit()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// One request on a new connection; the reply's status, or 0 when none came in time.
int exchange(asio::io_context& io, const asio::ip::tcp::endpoint& service,
    const http::request<http::string_body>& request)
{
    beast::tcp_stream stream(io);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    int status = 0;
    stream.expires_after(kTimeout);
    stream.async_connect(service, [&](beast::error_code error) {
        if (error)
            return;
        http::async_write(stream, request, [&](beast::error_code error, std::size_t) {
            if (error)
                return;
            http::async_read(stream, buffer, response, [&](beast::error_code error, std::size_t) {
                if (!error)
                    status = response.result_int();
            });
        });
    });
    io.restart();
    io.run();
    return status;
}

struct Latency {
    double p99 = 0;
    int failures = 0;
};

// Sends request count times; a request that fails counts with the whole timeout.
Latency measure(asio::io_context& io, const asio::ip::tcp::endpoint& service,
    const http::request<http::string_body>& request, int count, int expectedStatus)
{
    std::vector<double> ms;
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const Clock::time_point sent = Clock::now();
        const bool ok = exchange(io, service, request) == expectedStatus;
        failures += ok ? 0 : 1;
        ms.push_back(ok ? std::chrono::duration<double, std::milli>(Clock::now() - sent).count()
                        : std::chrono::duration<double, std::milli>(kTimeout).count());
        // A service that cannot answer at all would keep this loop busy for minutes.
        if (failures >= 3)
            break;
    }
    std::sort(ms.begin(), ms.end());
    return { ms[std::min(ms.size() - 1, size_t(0.99 * double(ms.size())))], failures };
}

// An idle socket the service has closed reads as end of stream.
int stillOpen(std::vector<asio::ip::tcp::socket>& sockets)
{
    int open = 0;
    for (asio::ip::tcp::socket& socket : sockets) {
        char byte = 0;
        const ssize_t read = ::recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        open += read < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 1 : 0;
    }
    return open;
}

ServerSettings benchSettings()
{
    ServerSettings settings;
    // Every socket comes from loopback.
    settings.maxConnectionsPerAddress = kIdleSockets + 100;
    return settings;
}

std::string saveBody()
{
    QJsonArray nodes;
    for (int i = 0; i < 100; ++i)
        nodes.append(QJsonObject { { "id", QString("n%1").arg(i) }, { "shape", "rect" }, { "x", i * 10 },
            { "y", 0 }, { "w", 120 }, { "h", 64 }, { "text", QString("Step %1").arg(i) } });
    return QJsonDocument(QJsonObject { { "title", "Idle" }, { "nodes", nodes }, { "edges", QJsonArray() } })
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    raiseDescriptorLimit();
    QTemporaryDir dir;
    QString error;
    std::unique_ptr<Store> store = openStore({}, dir.path(), &error);
    std::unique_ptr<ApiServer> server
        = store ? std::make_unique<ApiServer>(*store, benchSettings()) : nullptr;
    if (!server || !server->start("127.0.0.1", 0, &error)) {
        std::fprintf(stderr, "bench_connections: %s\n", qPrintable(error));
        return 1;
    }
    const UserRecord user { randomId(), "idle@bench.example", "Bench", "", false, "-" };
    store->addUser(user);
    const QString token = newToken();
    const qint64 now = nowMicros();
    store->addToken(tokenHash(token), user.id, Session { now, now, now + 3600LL * 1000000, "bench", {} });
    const QString diagram = store->createDiagram(user.id, "Idle", {}, {}).value.id;

    asio::io_context io;
    const asio::ip::tcp::endpoint service(asio::ip::make_address("127.0.0.1"), quint16(server->port()));
    std::vector<asio::ip::tcp::socket> idle;
    for (int i = 0; i < kIdleSockets; ++i) {
        asio::ip::tcp::socket socket(io);
        beast::error_code failed;
        socket.connect(service, failed);
        if (!failed)
            idle.push_back(std::move(socket));
    }

    http::request<http::string_body> health { http::verb::get, "/healthz", 11 };
    health.set(http::field::host, "127.0.0.1");
    http::request<http::string_body> save { http::verb::put, "/api/diagrams/" + diagram.toStdString(), 11 };
    save.set(http::field::host, "127.0.0.1");
    save.set(http::field::authorization, "Bearer " + token.toStdString());
    save.set(http::field::content_type, "application/json");
    save.body() = saveBody();
    save.prepare_payload();

    const Latency healthz = measure(io, service, health, 200, 200);
    const Latency saves = measure(io, service, save, 50, 200);
    std::printf("idle-connections held=%d healthz-p99=%.1fms save-p99=%.1fms", stillOpen(idle), healthz.p99,
        saves.p99);
    if (healthz.failures + saves.failures > 0)
        std::printf(" failed=%d (each counted as %llds)", healthz.failures + saves.failures,
            static_cast<long long>(kTimeout.count()));
    std::printf("\n");
    return 0;
}
