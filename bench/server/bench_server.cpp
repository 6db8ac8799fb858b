// Throughput and latency of the service: PUT of a 1,000-node diagram with 1, 4 and 16
// concurrent clients, GET /api/diagrams for a user with 10,000 diagrams, and the revision
// history of 1,000 one-shape edits (its bytes, reading any revision back), on SQLite and,
// when LUMORA_TEST_POSTGRES (or the first argument) names one, on PostgreSQL. On SQLite the
// save rate is set against the rate of bare inserts of the same bytes, so the figure says
// how much the service adds to what the disk costs anyway.
// Prints one figure a line with its unit.
#include "apiserver.h"
#include "crypto.h"
#include "store.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using namespace lumora;

namespace {

using Clock = std::chrono::steady_clock;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// One kept-alive connection to the service; reconnects when the service closed it.
class BenchClient {
public:
    // Each client owns its own io_context. The socket stays closed until the first send connects
    // it.
    explicit BenchClient(int port)
        : m_service(asio::ip::make_address("127.0.0.1"), quint16(port))
    { }

    // The reply's status, 0 when none came; the reply's body in body.
    int send(http::verb method, const std::string& target, const std::string& token,
        const std::string& content = {}, std::string* body = nullptr)
    {
        http::request<http::string_body> request { method, target, 11 };
        request.set(http::field::host, "127.0.0.1");
        request.set(http::field::authorization, "Bearer " + token);
        if (!content.empty()) {
            request.set(http::field::content_type, "application/json");
            request.body() = content;
        }
        request.prepare_payload();
        // Two attempts are made. A kept-alive socket the service has closed fails on write or
        // read, and the second attempt reconnects. When both attempts fail, the status is 0.
        for (int attempt = 0; attempt < 2; ++attempt) {
            beast::error_code failed;
            if (!m_socket.is_open()) {
                m_socket.connect(m_service, failed);
                m_socket.set_option(asio::ip::tcp::no_delay(true), failed);
            }
            http::response_parser<http::string_body> reply;
            // The limit is lifted because a list of 10,000 diagrams, or a 1,000-node revision, can
            // exceed the parser's default body limit.
            reply.body_limit(std::numeric_limits<std::uint64_t>::max());
            if (!failed)
                http::write(m_socket, request, failed);
            if (!failed)
                http::read(m_socket, m_buffer, reply, failed);
            if (failed) {
                m_socket.close(failed);
                // Clears any partial reply left in the buffer, so it is not parsed as the start of
                // the next reply.
                m_buffer.clear();
                continue;
            }
            // When the reply does not allow keep-alive, the socket is closed so that the next send
            // reconnects.
            if (!reply.get().keep_alive())
                m_socket.close(failed);
            if (body)
                *body = std::move(reply.get().body());
            return reply.get().result_int();
        }
        return 0;
    }

private:
    asio::io_context m_io;
    asio::ip::tcp::endpoint m_service;
    asio::ip::tcp::socket m_socket { m_io };
    beast::flat_buffer m_buffer;
};

// perSecond counts every request sent, failed ones included, over the wall time; p50 and p99 are
// in ms.
struct Figures {
    double perSecond = 0;
    double p50 = 0;
    double p99 = 0;
    int failures = 0;
};

// Lays nodeCount nodes on a grid of 40 per row and chains each node to the one before with an
// edge. Ids are 8-digit zero-padded hex. For node 41, the id is "00000029", x is 140.5 and y is
// 90.25.
QJsonObject diagramObject(int nodeCount)
{
    QJsonArray nodes;
    QJsonArray edges;
    for (int i = 0; i < nodeCount; ++i) {
        nodes.append(QJsonObject { { "id", QString("%1").arg(i, 8, 16, QChar('0')) }, { "shape", "rect" },
            { "x", (i % 40) * 140.5 }, { "y", (i / 40) * 90.25 }, { "w", 120 }, { "h", 64 },
            { "text", QString("Step %1").arg(i) }, { "fill", "#ffffff" }, { "stroke", "#334155" },
            { "fontSize", 14 } });
        if (i > 0)
            edges.append(QJsonObject { { "id", QString("e%1").arg(i) },
                { "from", QString("%1").arg(i - 1, 8, 16, QChar('0')) },
                { "to", QString("%1").arg(i, 8, 16, QChar('0')) }, { "label", "" } });
    }
    return QJsonObject { { "title", "Benchmark" }, { "nodes", nodes }, { "edges", edges } };
}

std::string diagramBody(int nodeCount)
{
    return QJsonDocument(diagramObject(nodeCount)).toJson(QJsonDocument::Compact).toStdString();
}

// body with its title numbered: a body the same as the diagram's current one stores nothing,
// so each save renames the diagram. Members are written in name order, the title last.
std::string numberedBody(const std::string& body, int number)
{
    // Drops the closing quote and brace and appends the number. For example,
    // ...,"title":"Benchmark"} with number 3 becomes ...,"title":"Benchmark 3"}.
    return body.substr(0, body.size() - 2) + ' ' + std::to_string(number) + "\"}";
}

// 1,000 saves of a 1,000-node diagram, each moving one shape: the history's bytes over one
// document's (the service keeps a save's body as its document), and GET of revisions picked
// at random across that history.
void measureHistory(
    const char* backend, Store& store, int port, const QString& owner, const std::string& auth)
{
    constexpr int kSaves = 1000;
    constexpr int kNodes = 1000;
    constexpr int kReads = 200;
    QJsonObject diagram = diagramObject(kNodes);
    const QString id = store.createDiagram(owner, "History", {}, {}).value.id;
    const std::string path = "/api/diagrams/" + id.toStdString();
    BenchClient http(port);
    int failures = 0;
    std::string document;
    for (int i = 0; i < kSaves; ++i) {
        QJsonArray nodes = diagram["nodes"].toArray();
        // Since 37 and 1000 share no factor, the 1,000 saves move every node exactly once: i=0
        // moves node 0, i=1 moves node 37 and i=27 moves node 999.
        const int moved = (i * 37) % kNodes;
        QJsonObject node = nodes[moved].toObject();
        node["x"] = node["x"].toDouble() + 7.5;
        nodes[moved] = node;
        diagram["nodes"] = nodes;
        // The last body sent is kept, as the denominator of the ratio and as the size floor for
        // revision replies.
        document = QJsonDocument(diagram).toJson(QJsonDocument::Compact).toStdString();
        failures += http.send(http::verb::put, path, auth, document) != 200;
    }
    const qint64 bytes = store.historyBytes(owner, id).value;
    std::printf("%s history-storage saves=%d nodes=%d bytes=%lld ratio=%.2f\n", backend, kSaves, kNodes,
        bytes, double(bytes) / double(document.size()));

    // A fixed seed makes each run read the same revisions.
    std::mt19937 random(12);
    std::vector<double> latencies;
    for (int i = 0; i < kReads; ++i) {
        // Revision 1 is the empty diagram the create made; the saves are 2 to kSaves + 1.
        const int revision = 2 + int(random() % kSaves);
        std::string reply;
        const Clock::time_point sent = Clock::now();
        const int status
            = http.send(http::verb::get, path + "/revisions/" + std::to_string(revision), auth, {}, &reply);
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        // A reply shorter than half a document counts as a failure, which catches an empty or
        // cut-off revision.
        failures += status != 200 || reply.size() < document.size() / 2;
    }
    std::sort(latencies.begin(), latencies.end());
    // With 200 reads, the median is at index 100 of the sorted latencies.
    std::printf("%s revision-read p50=%.2fms\n", backend, latencies[latencies.size() / 2]);
    if (failures)
        std::printf("%s history failed requests: %d\n", backend, failures);
    std::fflush(stdout);
}

// Runs clients threads, each sending requestsPerClient requests made by send(client, i).
template<typename Send> Figures measure(int port, int clients, int requestsPerClient, Send send)
{
    // Each thread fills only its own vector, so no lock is needed; the vectors are merged after
    // the join.
    std::vector<std::vector<double>> latencies { size_t(clients) };
    std::atomic<int> failures { 0 };
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            BenchClient http(port);
            for (int i = 0; i < requestsPerClient; ++i) {
                const Clock::time_point sent = Clock::now();
                // A failed request still adds its time to the latencies.
                if (!send(http, c))
                    ++failures;
                latencies[size_t(c)].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
            }
        });
    for (std::thread& t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (const auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    // The index is q times the count, capped at the last element. For 240 latencies, at(0.99)
    // picks index 237 and at(0.5) picks index 120.
    const auto at = [&](double q) { return all[std::min(all.size() - 1, size_t(q * double(all.size())))]; };
    return { double(all.size()) / seconds, at(0.50), at(0.99), failures.load() };
}

// Inserts of body into a SQLite file in dir with the service's journal and sync settings,
// from clients threads at once, each on its own connection; inserts per second.
double rawSqliteInserts(const QString& dir, const std::string& body, int clients, int insertsPerClient)
{
    // Each client count gets its own database file, so the 1-client and 16-client runs do not add
    // rows to one table.
    const QString path = dir + QStringLiteral("/raw-%1.db").arg(clients);
    // Every thread opens its own connection under its own name, because a QSqlDatabase connection
    // is used from one thread. The 15 s busy timeout lets concurrent writers wait for the write
    // lock instead of failing.
    const auto open = [&](const QString& name) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
        db.open();
        QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=FULL"));
        return db;
    };
    open(QStringLiteral("raw-setup"))
        .exec(QStringLiteral("CREATE TABLE IF NOT EXISTS documents (id INTEGER PRIMARY KEY, document TEXT)"));
    // The setup connection was a temporary that is already destroyed, so its name can be removed
    // here without a warning.
    QSqlDatabase::removeDatabase(QStringLiteral("raw-setup"));
    const QString text = QString::fromStdString(body);
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            const QString name = QStringLiteral("raw-%1-%2").arg(clients).arg(c);
            {
                QSqlDatabase db = open(name);
                QSqlQuery insert(db);
                insert.prepare(QStringLiteral("INSERT INTO documents (document) VALUES (?)"));
                for (int i = 0; i < insertsPerClient; ++i) {
                    insert.bindValue(0, text);
                    // Outside a transaction, each exec is its own commit, synced under
                    // synchronous=FULL.
                    insert.exec();
                }
            }
            QSqlDatabase::removeDatabase(name);
        });
    for (std::thread& t : threads)
        t.join();
    // The elapsed time includes starting the threads and opening the connections.
    return double(clients * insertsPerClient) / std::chrono::duration<double>(Clock::now() - start).count();
}

void print(const char* backend, const QString& what, const Figures& f, const char* unit)
{
    std::printf("%s %s: %.1f %s\n", backend, qPrintable(what), f.perSecond, unit);
    std::printf("%s %s p50: %.2f ms\n", backend, qPrintable(what), f.p50);
    std::printf("%s %s p99: %.2f ms\n", backend, qPrintable(what), f.p99);
    if (f.failures)
        std::printf("%s %s failed requests: %d\n", backend, qPrintable(what), f.failures);
    std::fflush(stdout);
}

// main passes an empty database for SQLite, which lives in the temporary directory.
bool runBackend(const char* backend, const QString& database)
{
    QTemporaryDir dir;
    QString error;
    std::unique_ptr<Store> store = openStore(database, dir.path(), &error);
    if (!store) {
        std::fprintf(stderr, "%s: %s\n", backend, qPrintable(error));
        return false;
    }
    ApiServer server(*store, ServerSettings {});
    if (!server.start("127.0.0.1", 0, &error)) {
        std::fprintf(stderr, "%s: %s\n", backend, qPrintable(error));
        return false;
    }
    const auto addUser = [&] {
        const UserRecord user { randomId(), randomId() + "@bench.example", "Bench", "", false, "-" };
        store->addUser(user);
        return user.id;
    };
    const QString writer = addUser();
    const QString token = newToken();
    // This one session, valid for an hour, serves both the writer's token and the reader's token.
    const SignInSession session { nowMicros(), nowMicros(), nowMicros() + 3600LL * 1000000, "bench", {} };
    store->addToken(tokenHash(token), writer, session);
    const std::string auth = token.toStdString();

    const std::string body = diagramBody(1000);
    std::printf("%s PUT body size: %zu bytes\n", backend, body.size());
    // Each client saves its own diagram.
    for (const int clients : { 1, 4, 16 }) {
        std::vector<std::string> paths;
        for (int c = 0; c < clients; ++c)
            paths.push_back(
                "/api/diagrams/" + store->createDiagram(writer, "Benchmark", {}, {}).value.id.toStdString());
        // For 1, 4 and 16 clients this gives 240, 60 and 15 saves per client.
        const int savesPerClient = std::max(10, 240 / clients);
        std::vector<int> saved(size_t(clients), 0);
        // saved[c] is raised before use, so the first body carries 1 and each save differs from
        // the diagram's current body. Each thread touches only its own slot.
        const Figures f = measure(server.port(), clients, savesPerClient, [&](BenchClient& http, int c) {
            return http.send(http::verb::put, paths[size_t(c)], auth, numberedBody(body, ++saved[size_t(c)]))
                == 200;
        });
        print(backend, QString("PUT 1000 nodes, %1 clients").arg(clients), f, "saves/s");
        // The bare-insert comparison runs only on SQLite, for 1 and 16 clients, with the same
        // count of inserts per thread as saves.
        if (database.isEmpty() && clients != 4) {
            const double raw = rawSqliteInserts(dir.path(), body, clients, savesPerClient);
            std::printf("save-throughput clients=%d saves/s=%.1f raw-sqlite/s=%.1f ratio=%.2f\n", clients,
                f.perSecond, raw, f.perSecond / raw);
            std::fflush(stdout);
        }
    }

    const QString reader = addUser();
    const QString readerToken = newToken();
    store->addToken(tokenHash(readerToken), reader, session);
    std::vector<std::thread> fillers;
    // Four threads of 2,500 creates give the reader 10,000 diagrams, written straight through the
    // store rather than over HTTP.
    for (int t = 0; t < 4; ++t)
        fillers.emplace_back([&] {
            for (int i = 0; i < 2500; ++i)
                store->createDiagram(reader, QString("Diagram %1").arg(i), {}, {});
        });
    for (std::thread& t : fillers)
        t.join();
    const std::string readerAuth = readerToken.toStdString();
    for (const int clients : { 1, 4 }) {
        // 40 requests are shared out: 40 for 1 client and 10 each for 4. A list of 600,000 bytes
        // or less (60 bytes per diagram) counts as a failure.
        const Figures f = measure(server.port(), clients, 40 / clients, [&](BenchClient& http, int) {
            std::string list;
            return http.send(http::verb::get, "/api/diagrams", readerAuth, {}, &list) == 200
                && list.size() > 10000 * 60;
        });
        print(backend, QString("GET list of 10000 diagrams, %1 clients").arg(clients), f, "lists/s");
    }
    // The history is measured last, on a new diagram of the writer.
    measureHistory(backend, *store, server.port(), writer, auth);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // A first argument takes precedence over the environment variable.
    const QString postgres
        = argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("LUMORA_TEST_POSTGRES");
    bool ok = runBackend("sqlite", {});
    if (postgres.isEmpty())
        std::printf("postgresql: skipped (set LUMORA_TEST_POSTGRES or pass a postgresql:// URL)\n");
    else
        ok = runBackend("postgresql", postgres) && ok;
    return ok ? 0 : 1;
}
