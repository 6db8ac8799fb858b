#pragma once

#include "apiserver.h"
#include "store.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

class QNetworkReply;

namespace lumora {

// What came back from the service.
struct HttpResult {
    int status = 0; // 0: no reply at all
    QByteArray body;
    QJsonObject json;
    std::string contentType;
    std::string header(const char* name) const;
    std::multimap<std::string, std::string> headers;
};

// Waits for a Qt network reply, reads it into a result and deletes it.
HttpResult awaitReply(QNetworkReply* reply);

// A plain HTTP(S) client for one service address.
class TestClient {
public:
    explicit TestClient(int port, bool tls = false, const QString& caFile = {});

    HttpResult send(const std::string& method, const QString& path, const QByteArray& body = {},
        const QString& token = {}, const std::string& contentType = "application/json",
        const std::multimap<std::string, std::string>& headers = {});
    HttpResult get(const QString& path, const QString& token) { return send("GET", path, {}, token); }
    HttpResult postJson(const QString& path, const QJsonObject& body, const QString& token);
    HttpResult putJson(const QString& path, const QJsonObject& body, const QString& token);
    void setUserAgent(const std::string& userAgent) { m_userAgent = userAgent; }

private:
    int m_port;
    std::string m_userAgent;
    bool m_tls;
    QString m_caFile;
};

// A bare connection, for what a well-behaved client never does: silence, a header sent a
// byte at a time, a body that does not end, a reply taken slowly or never.
class RawConnection {
public:
    // receiveBuffer: the socket's receive buffer in bytes (0: the system's), small for a
    // client that is to take its replies slowly.
    explicit RawConnection(int port, int receiveBuffer = 0);

    bool isConnected() const { return m_socket.is_open(); }
    // False when the bytes could not be sent.
    bool write(const QByteArray& bytes);
    // Whether the service closes the connection within timeout; what it sends is dropped.
    bool closedWithin(std::chrono::milliseconds timeout);
    // Sends head, then what nextPiece gives until it gives nothing, reading the reply all
    // the while; the reply's status, 0 when none came within timeout.
    int exchange(const QByteArray& head, const std::function<QByteArray()>& nextPiece,
        std::chrono::milliseconds timeout);
    // Reads what arrives until the service closes the connection or timeout passes, at most
    // pieceBytes at a time with a pause after each.
    QByteArray readSlowly(int pieceBytes, std::chrono::milliseconds pause, std::chrono::milliseconds timeout);

private:
    boost::asio::io_context m_io;
    boost::asio::ip::tcp::socket m_socket;
};

// A whole HTTP/1.1 request with a body (JSON unless contentType says otherwise), as a client
// would send it.
QByteArray httpRequest(const std::string& method, const QString& path, const QString& token,
    const QByteArray& body, const std::multimap<std::string, std::string>& headers = {},
    const QByteArray& contentType = "application/json");
// A multipart body holding data as the part "file", named fileName, and the Content-Type that
// goes with it, as an upload sends them.
std::pair<QByteArray, QByteArray> multipartFile(const QByteArray& data, const QString& fileName);
// Sends each request (to the port beside it) on a connection of its own, everything but the
// last byte first, then the last bytes from one thread each at the same moment, so the
// requests complete at the service together; the replies' statuses in the same order.
QList<int> sendAtOnce(const QList<std::pair<int, QByteArray>>& requests);

// The service running in this process on a temporary SQLite database and a free port.
class InProcessService {
public:
    explicit InProcessService(const ServerSettings& settings = {});
    ~InProcessService();

    bool isRunning() const { return m_server != nullptr; }
    Store& store() { return *m_store; }
    ApiServer& server() { return *m_server; }
    int port() const;
    QString dataDir() const { return m_dir.path(); }
    TestClient client() const { return TestClient(port()); }

    // Closes the database and opens it again, as a restarted process would.
    bool restart();
    // An account; only accounts given a password can sign in (hashing takes a while).
    QString addUser(const QString& email, const QString& password = {}, const QString& name = "Test User",
        const QString& plan = "Personal", bool suiteIncluded = false);
    // A valid token for userId, made without a sign-in.
    QString tokenFor(const QString& userId, qint64 validForSeconds = 3600);
    // POSTs a file to path as the client does: one multipart part "file" of partType.
    HttpResult upload(const QString& path, const QByteArray& data, const QString& fileName,
        const QByteArray& partType, const QString& token) const;

private:
    bool start();

    QTemporaryDir m_dir;
    ServerSettings m_settings;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<ApiServer> m_server;
};

// Data rows "sqlite" and "postgresql" (LUMORA_TEST_POSTGRES, empty when unset) of a "database"
// column, for tests that run on both stores.
void addDatabaseRows();
// The store of the current data row's "database", with SQLite's files in dataDir; null, with
// the reason as a warning, when it cannot be opened.
std::unique_ptr<Store> openRowStore(const QString& dataDir);
// What userId keeps in the current data row's database, summed afresh from the rows (its
// diagrams' documents and revision records, in the trash or not, and its drive files), to
// hold the store's count against; -1 when the database cannot be read.
qint64 summedStoredBytes(const QString& dataDir, const QString& userId);

// A PUT body for a diagram.
QJsonObject diagramBody(const QString& title, const QJsonArray& nodes, const QJsonArray& edges = {});
// `count` plain rectangles with ids n0, n1, ...
QJsonArray someNodes(int count);

} // namespace lumora
