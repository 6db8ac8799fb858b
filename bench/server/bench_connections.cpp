// Latency of the service while thousands of connections sit idle on it: 2,000 sockets are
// opened and send nothing, then GET /healthz and a 100-node PUT are timed, each on a
// connection of its own, and the idle sockets are checked to be still open. Then /healthz
// while the workers are pressed: one user keeping 40 draw.io imports under way, and 400
// sign-ins with unknown e-mails from 20 addresses (20 each, within each address's
// allowance) sent at once; with the process's peak memory over its start.
// Prints one figure a line.
#include "apiserver.h"
#include "crypto.h"
#include "store.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

using namespace lumora;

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

// The process's resident memory in MiB, from the kernel's account of it.
double residentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// GET /healthz on a new connection every 20 ms until stopped, with the process's peak
// memory sampled along.
class HealthProbe {
public:
    explicit HealthProbe(const asio::ip::tcp::endpoint& service)
        : m_startMiB(residentMiB())
        , m_thread([this, service] { run(service); })
    { }

    // Stops probing; the 99th percentile of the latencies in ms, a failed probe counted with
    // the whole timeout.
    double stop()
    {
        m_stop = true;
        m_thread.join();
        std::sort(m_ms.begin(), m_ms.end());
        return m_ms.empty() ? 0 : m_ms[std::min(m_ms.size() - 1, size_t(0.99 * double(m_ms.size())))];
    }
    double peakGrowthMiB() const { return m_peakMiB - m_startMiB; }
    int failures() const { return m_failures; }

private:
    void run(const asio::ip::tcp::endpoint& service)
    {
        asio::io_context io;
        http::request<http::string_body> health { http::verb::get, "/healthz", 11 };
        health.set(http::field::host, "127.0.0.1");
        while (!m_stop) {
            const Clock::time_point sent = Clock::now();
            const bool ok = exchange(io, service, health) == 200;
            m_failures += ok ? 0 : 1;
            m_ms.push_back(ok ? std::chrono::duration<double, std::milli>(Clock::now() - sent).count()
                              : std::chrono::duration<double, std::milli>(kTimeout).count());
            m_peakMiB = std::max(m_peakMiB, residentMiB());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    const double m_startMiB;
    double m_peakMiB = 0;
    std::atomic<bool> m_stop { false };
    std::vector<double> m_ms;
    int m_failures = 0;
    std::thread m_thread;
};

// One request on a connection of its own, sent whole (head and body are the caller's), the
// reply's status, 0 when none came within a minute.
int sendWhole(const asio::ip::tcp::endpoint& service, const std::string& request)
{
    asio::io_context io;
    beast::tcp_stream stream(io);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    int status = 0;
    stream.expires_after(std::chrono::seconds(60));
    stream.async_connect(service, [&](beast::error_code error) {
        if (error)
            return;
        asio::async_write(stream, asio::buffer(request), [&](beast::error_code error, std::size_t) {
            if (error)
                return;
            http::async_read(stream, buffer, response, [&](beast::error_code error, std::size_t) {
                if (!error)
                    status = response.result_int();
            });
        });
    });
    io.run();
    return status;
}

std::string statusCounts(const std::map<int, int>& statuses)
{
    std::string text;
    for (const auto& [status, count] : statuses)
        text += " " + std::to_string(status) + "=" + std::to_string(count);
    return text;
}

// A draw.io file of one page with a few hundred labelled shapes: honest work for the
// reader and the store, as a real diagram gives.
QByteArray drawioFile()
{
    QByteArray cells;
    for (int i = 0; i < 600; ++i)
        cells += QStringLiteral("<mxCell id=\"c%1\" value=\"Step %1\" style=\"rounded=1;whiteSpace=wrap;\" "
                                "vertex=\"1\" parent=\"1\"><mxGeometry x=\"%2\" y=\"%3\" width=\"120\" "
                                "height=\"60\" as=\"geometry\"/></mxCell>")
                     .arg(i)
                     .arg((i % 30) * 150)
                     .arg((i / 30) * 90)
                     .toUtf8();
    return "<mxfile><diagram name=\"Page-1\"><mxGraphModel><root><mxCell id=\"0\"/>"
           "<mxCell id=\"1\" parent=\"0\"/>"
        + cells + "</root></mxGraphModel></diagram></mxfile>";
}

// /healthz while one user keeps `imports` draw.io imports under way for a few seconds:
// each importer sends its next file as soon as the last one is answered, or a second after
// a refusal.
void healthzUnderImports(const asio::ip::tcp::endpoint& service, const QString& token)
{
    constexpr int kImports = 40;
    constexpr auto kPressure = std::chrono::seconds(8);
    const QByteArray file = drawioFile();
    const std::string boundary = "bench-boundary-7f3a";
    const std::string body = "--" + boundary
        + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"bench.drawio\"\r\n"
          "Content-Type: application/octet-stream\r\n\r\n"
        + file.toStdString() + "\r\n--" + boundary + "--\r\n";
    const std::string request = "POST /api/diagrams/import/drawio HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Authorization: Bearer "
        + token.toStdString() + "\r\nContent-Type: multipart/form-data; boundary=" + boundary
        + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    std::mutex mutex;
    std::map<int, int> statuses;
    HealthProbe probe(service);
    const Clock::time_point until = Clock::now() + kPressure;
    std::vector<std::thread> importers;
    for (int i = 0; i < kImports; ++i)
        importers.emplace_back([&] {
            while (Clock::now() < until) {
                const int status = sendWhole(service, request);
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    ++statuses[status];
                }
                // A refused import is tried again after a while, as the refusal asks.
                if (status == 429 || status == 503)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        });
    for (std::thread& importer : importers)
        importer.join();
    const double p99 = probe.stop();
    std::printf("healthz-under-imports users=1 imports=%d p99=%.1fms file=%lldB peak-growth=%.0fMiB "
                "answers:%s\n",
        kImports, p99, static_cast<long long>(file.size()), probe.peakGrowthMiB(),
        statusCounts(statuses).c_str());
    std::fflush(stdout);
}

// /healthz while 400 sign-ins with unknown e-mails arrive at once from 20 addresses (the
// service trusts loopback as a proxy, so X-Forwarded-For names them).
void healthzUnderSignIns(const asio::ip::tcp::endpoint& service)
{
    constexpr int kAddresses = 20;
    constexpr int kPerAddress = 20;
    std::mutex mutex;
    std::map<int, int> statuses;
    std::atomic<int> ready { 0 };
    HealthProbe probe(service);
    std::vector<std::thread> signIns;
    for (int i = 0; i < kAddresses * kPerAddress; ++i)
        signIns.emplace_back([&, i] {
            const std::string body = "{\"email\":\"nobody" + std::to_string(i)
                + "@bench.example\",\"password\":\"not the password\"}";
            const std::string request = "POST /api/auth/native-login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                        "X-Forwarded-For: 198.18.0."
                + std::to_string(1 + i % kAddresses)
                + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size())
                + "\r\nConnection: close\r\n\r\n" + body;
            ++ready;
            while (ready < kAddresses * kPerAddress)
                std::this_thread::yield();
            const int status = sendWhole(service, request);
            const std::lock_guard<std::mutex> lock(mutex);
            ++statuses[status];
        });
    for (std::thread& signIn : signIns)
        signIn.join();
    const double p99 = probe.stop();
    std::printf("healthz-under-signins addresses=%d p99=%.1fms signins=%d peak-growth=%.0fMiB answers:%s\n",
        kAddresses, p99, kAddresses * kPerAddress, probe.peakGrowthMiB(), statusCounts(statuses).c_str());
    std::fflush(stdout);
}

// The two measurements under pressure, on a service of their own that trusts loopback as
// a reverse proxy.
bool measureUnderPressure(const QString& dataDir)
{
    QString error;
    std::unique_ptr<Store> store = openStore({}, dataDir, &error);
    ServerSettings settings;
    settings.trustedProxies = QStringList { "127.0.0.1" };
    std::unique_ptr<ApiServer> server = store ? std::make_unique<ApiServer>(*store, settings) : nullptr;
    if (!server || !server->start("127.0.0.1", 0, &error)) {
        std::fprintf(stderr, "bench_connections: %s\n", qPrintable(error));
        return false;
    }
    const UserRecord user { randomId(), "importer@bench.example", "Bench", "", false, "-" };
    store->addUser(user);
    const QString token = newToken();
    const qint64 now = nowMicros();
    store->addToken(
        tokenHash(token), user.id, SignInSession { now, now, now + 3600LL * 1000000, "bench", {} });
    const asio::ip::tcp::endpoint service(asio::ip::make_address("127.0.0.1"), quint16(server->port()));
    healthzUnderImports(service, token);
    healthzUnderSignIns(service);
    return true;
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
    store->addToken(
        tokenHash(token), user.id, SignInSession { now, now, now + 3600LL * 1000000, "bench", {} });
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
    std::fflush(stdout);
    idle.clear();
    server.reset();
    QTemporaryDir pressureDir;
    return measureUnderPressure(pressureDir.path()) ? 0 : 1;
}
