/*
 * Test helpers that start the service in-process on loopback and talk to it. InProcessService
 * opens a store in its own directory and an ApiServer on a port the system picks. TestClient sends
 * one request per connection with Boost.Beast, plain or over TLS, while upload and awaitReply use
 * Qt's network stack for multipart uploads; both fill an HttpResult. RawConnection and the free
 * functions build raw HTTP bytes and send them in pieces, slowly or several at once. The row
 * helpers run one test against SQLite and against the PostgreSQL setting from the environment.
 */
#include "servertestkit.h"

#include "crypto.h"
#include "sqlconnector.h"

#include <QEventLoop>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSqlQuery>
#include <QtTest>

#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <limits>
#include <thread>
#include <type_traits>

namespace lumora {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// Shakes hands (over TLS), writes request and reads the reply, within 30 seconds in all.
template<class Stream>
bool exchange(asio::io_context& io, Stream& stream, const http::request<http::string_body>& request,
    http::response_parser<http::string_body>& response)
{
    // ok is set only in the final read handler, so a failed handshake, write or read each leave it
    // false; io.run() returns once no handler is pending, whichever way the chain ends, and the
    // time limit is the one the caller set on the tcp stream.
    bool ok = false;
    beast::flat_buffer buffer;
    const auto writeAndRead = [&] {
        http::async_write(stream, request, [&](beast::error_code error, std::size_t) {
            if (error)
                return;
            http::async_read(
                stream, buffer, response, [&](beast::error_code error, std::size_t) { ok = !error; });
        });
    };
    // if constexpr keeps async_handshake out of the plain tcp_stream instantiation, which has no
    // such member.
    if constexpr (std::is_same_v<Stream, TlsStream>) {
        stream.async_handshake(asio::ssl::stream_base::client, [&](beast::error_code error) {
            if (!error)
                writeAndRead();
        });
    } else {
        writeAndRead();
    }
    io.run();
    return ok;
}

} // namespace

// Returns an empty string when the reply had no header of that name; with repeated headers, one of
// them is returned.
std::string HttpResult::header(const char* name) const
{
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

TestClient::TestClient(int port, bool tls, const QString& caFile)
    : m_port(port)
    , m_tls(tls)
    , m_caFile(caFile)
{ }

// One new connection per call, with a fixed Host; Authorization is sent only for a non-empty token
// and Content-Type only with a non-empty body.
HttpResult TestClient::send(const std::string& method, const QString& path, const QByteArray& body,
    const QString& token, const std::string& contentType,
    const std::multimap<std::string, std::string>& headers)
{
    http::request<http::string_body> request;
    request.method_string(method);
    request.target(path.toStdString());
    request.set(http::field::host, "127.0.0.1");
    if (!token.isEmpty())
        request.set(http::field::authorization, "Bearer " + token.toStdString());
    if (!m_userAgent.empty())
        request.set(http::field::user_agent, m_userAgent);
    // set() replaces a field of the same name, so these headers override the bearer token or user
    // agent, and of repeated names in the map only the last one survives.
    for (const auto& [name, value] : headers)
        request.set(name, value);
    if (!body.isEmpty()) {
        request.body() = body.toStdString();
        request.set(http::field::content_type, contentType);
    }
    // Computes Content-Length from the body just built.
    request.prepare_payload();

    asio::io_context io;
    beast::tcp_stream tcp(io);
    tcp.expires_after(std::chrono::seconds(30));
    beast::error_code failed;
    // A failed connect skips the exchange entirely and the call returns an empty HttpResult.
    tcp.socket().connect({ asio::ip::make_address("127.0.0.1"), quint16(m_port) }, failed);
    http::response_parser<http::string_body> parser;
    // Lifts Beast's default 8 MB limit on response bodies, so large downloads are read whole
    // instead of failing the read.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    // The reply to HEAD names the length of a body it does not carry.
    parser.skip(method == "HEAD");
    bool ok = false;
    if (!failed && m_tls) {
        asio::ssl::context context(asio::ssl::context::tls_client);
        context.load_verify_file(m_caFile.toStdString(), failed);
        context.set_verify_mode(asio::ssl::verify_peer);
        context.set_verify_callback(asio::ssl::host_name_verification("127.0.0.1"));
        TlsStream stream(std::move(tcp), context);
        ok = !failed && exchange(io, stream, request, parser);
    } else if (!failed) {
        ok = exchange(io, tcp, request, parser);
    }
    const http::response<http::string_body>& response = parser.get();
    HttpResult reply;
    // On any failure the HttpResult stays as default-constructed, with no status, body or headers
    // filled in.
    if (!ok)
        return reply;
    reply.status = response.result_int();
    reply.body = QByteArray::fromStdString(response.body());
    // A body that is not a JSON object, such as an array or plain text, leaves json empty.
    reply.json = QJsonDocument::fromJson(reply.body).object();
    reply.contentType = std::string(response[http::field::content_type]);
    for (const auto& field : response)
        reply.headers.emplace(std::string(field.name_string()), std::string(field.value()));
    return reply;
}

// The receive buffer is shrunk before connect so the setting holds for the whole connection; on
// any failure the socket is closed, so later reads and writes fail at once instead of waiting.
RawConnection::RawConnection(int port, int receiveBuffer)
    : m_socket(m_io)
{
    beast::error_code failed;
    m_socket.open(asio::ip::tcp::v4(), failed);
    if (!failed && receiveBuffer > 0)
        m_socket.set_option(asio::socket_base::receive_buffer_size(receiveBuffer), failed);
    if (!failed)
        m_socket.connect({ asio::ip::make_address("127.0.0.1"), quint16(port) }, failed);
    if (failed)
        m_socket.close(failed);
}

// Each asio::read blocks until the whole piece is filled or the stream fails, and the deadline is
// checked only between reads, so one slow read can overrun it; with 1024-byte pieces and 100 ms
// pauses, reading runs at about 10 KiB per second.
QByteArray RawConnection::readSlowly(
    int pieceBytes, std::chrono::milliseconds pause, std::chrono::milliseconds timeout)
{
    QByteArray received;
    QByteArray piece(pieceBytes, Qt::Uninitialized);
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        beast::error_code failed;
        const std::size_t read
            = asio::read(m_socket, asio::buffer(piece.data(), size_t(piece.size())), failed);
        // Bytes from a read that ended in error or end of stream are kept before stopping.
        received.append(piece.constData(), qsizetype(read));
        if (failed)
            break;
        std::this_thread::sleep_for(pause);
    }
    return received;
}

bool RawConnection::write(const QByteArray& bytes)
{
    beast::error_code failed;
    asio::write(m_socket, asio::buffer(bytes.constData(), size_t(bytes.size())), failed);
    return !failed;
}

// The timer and the read chain cancel each other: data keeps the read going, end of stream or a
// reset sets closed, and a cancel by the deadline leaves it false.
bool RawConnection::closedWithin(std::chrono::milliseconds timeout)
{
    bool closed = false;
    char scratch[4096];
    asio::steady_timer deadline(m_io, timeout);
    deadline.async_wait([this](beast::error_code error) {
        if (!error)
            m_socket.cancel();
    });
    std::function<void()> readOn = [&] {
        m_socket.async_read_some(asio::buffer(scratch), [&](beast::error_code error, std::size_t) {
            if (!error)
                return readOn();
            closed = error != asio::error::operation_aborted;
            deadline.cancel();
        });
    };
    readOn();
    // restart() is needed because m_io may have run out of work in an earlier call, and run()
    // would otherwise return at once.
    m_io.restart();
    m_io.run();
    return closed;
}

// Reads the reply while writing, so an answer sent before the body is complete, such as a
// rejection mid-upload, is caught; returns the status, or 0 on timeout or a read error.
int RawConnection::exchange(
    const QByteArray& head, const std::function<QByteArray()>& nextPiece, std::chrono::milliseconds timeout)
{
    int status = 0;
    QByteArray piece = head;
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> reply;
    asio::steady_timer deadline(m_io, timeout);
    deadline.async_wait([this](beast::error_code error) {
        if (!error)
            m_socket.cancel();
    });
    http::async_read(m_socket, buffer, reply, [&](beast::error_code error, std::size_t) {
        status = error ? 0 : reply.get().result_int();
        deadline.cancel();
        // No more of the body once the service has answered.
        m_socket.cancel();
    });
    // Writes head, then each piece nextPiece returns, until it returns an empty one or a write
    // fails, as it does once the socket is cancelled.
    std::function<void()> writeOn = [&] {
        asio::async_write(m_socket, asio::buffer(piece.constData(), size_t(piece.size())),
            [&](beast::error_code error, std::size_t) {
                if (error || (piece = nextPiece()).isEmpty())
                    return;
                writeOn();
            });
    };
    writeOn();
    m_io.restart();
    m_io.run();
    return status;
}

// Content-Type is always sent, even with an empty body, and Content-Length comes from body.size();
// headers are appended as given, so repeated names stay repeated.
QByteArray httpRequest(const std::string& method, const QString& path, const QString& token,
    const QByteArray& body, const std::multimap<std::string, std::string>& headers,
    const QByteArray& contentType)
{
    QByteArray request = QByteArray::fromStdString(method) + ' ' + path.toUtf8()
        + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + contentType
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!token.isEmpty())
        request += "Authorization: Bearer " + token.toUtf8() + "\r\n";
    for (const auto& [name, value] : headers)
        request += QByteArray::fromStdString(name + ": " + value) + "\r\n";
    return request + "\r\n" + body;
}

std::pair<QByteArray, QByteArray> multipartFile(const QByteArray& data, const QString& fileName)
{
    // A random boundary per call makes it unlikely to occur inside data.
    const QByteArray boundary = "----lumora-" + randomId().toLatin1();
    const QByteArray body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\""
        + fileName.toUtf8() + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n--"
        + boundary + "--\r\n";
    // Returns the body and the Content-Type value to send with it.
    return { body, "multipart/form-data; boundary=" + boundary };
}

// Writes every request but its last byte first, then releases threads together to send the last
// bytes, so the server gets all requests complete at nearly the same moment; any failed first
// write makes every status 0.
QList<int> sendAtOnce(const QList<std::pair<int, QByteArray>>& requests)
{
    std::vector<std::unique_ptr<RawConnection>> connections;
    for (const auto& [port, request] : requests) {
        connections.push_back(std::make_unique<RawConnection>(port));
        if (!connections.back()->write(request.chopped(1)))
            return QList<int>(requests.size(), 0);
    }
    QList<int> statuses(requests.size(), 0);
    std::atomic<qsizetype> ready { 0 };
    std::vector<std::thread> senders;
    for (qsizetype i = 0; i < requests.size(); ++i)
        senders.emplace_back([&, i] {
            // A spin barrier: each thread counts itself in, then yields until every thread has
            // arrived.
            ++ready;
            while (ready < requests.size())
                std::this_thread::yield();
            // Each thread writes only its own slot of statuses, and nextPiece returns empty so the
            // single byte is all that is sent.
            statuses[i] = connections[size_t(i)]->exchange(
                requests[i].second.right(1), [] { return QByteArray(); }, std::chrono::seconds(60));
        });
    for (std::thread& sender : senders)
        sender.join();
    return statuses;
}

HttpResult TestClient::postJson(const QString& path, const QJsonObject& body, const QString& token)
{
    return send("POST", path, QJsonDocument(body).toJson(), token);
}

HttpResult TestClient::putJson(const QString& path, const QJsonObject& body, const QString& token)
{
    return send("PUT", path, QJsonDocument(body).toJson(), token);
}

InProcessService::InProcessService(const ServerSettings& settings)
    : m_settings(settings)
{
    start();
}

// The server is destroyed before the store because it was built holding a reference to the store.
InProcessService::~InProcessService()
{
    m_server.reset();
    m_store.reset();
}

int InProcessService::port() const
{
    return m_server ? m_server->port() : 0;
}

// Port 0 lets the system choose a free port; if either step fails, m_server is null and port()
// reports 0.
bool InProcessService::start()
{
    QString error;
    m_store = openStore({}, m_dir.path(), &error);
    if (!m_store)
        return false;
    m_server = std::make_unique<ApiServer>(*m_store, m_settings);
    if (!m_server->start("127.0.0.1", 0, &error))
        m_server.reset();
    return m_server != nullptr;
}

// The data directory is kept, so stored data survives a restart, while the port may change.
bool InProcessService::restart()
{
    m_server.reset();
    m_store.reset();
    return start();
}

QString InProcessService::addUser(const QString& email, const QString& password, const QString& name,
    const QString& plan, bool suiteIncluded)
{
    // An empty password stores a fixed placeholder instead of a hash; the id is returned only if
    // the store answers Ok, otherwise an empty string.
    const UserRecord user { randomId(), email, name, plan, suiteIncluded,
        password.isEmpty() ? QStringLiteral("no password") : hashPassword(password) };
    return m_store->addUser(user) == StoreStatus::Ok ? user.id : QString();
}

QString InProcessService::tokenFor(const QString& userId, qint64 validForSeconds)
{
    // Only the token's hash is stored, with expiry in microseconds: validForSeconds 3600 gives now
    // plus 3,600,000,000.
    const QString token = newToken();
    const qint64 now = nowMicros();
    m_store->addToken(
        tokenHash(token), userId, SignInSession { now, now, now + validForSeconds * 1000000, {}, {} });
    return token;
}

QJsonObject diagramBody(const QString& title, const QJsonArray& nodes, const QJsonArray& edges)
{
    return QJsonObject { { "title", title }, { "nodes", nodes }, { "edges", edges } };
}

QJsonArray someNodes(int count)
{
    QJsonArray nodes;
    // Node i gets id "ni" and x i*10, so count 3 gives n0, n1 and n2 at x 0, 10 and 20.
    for (int i = 0; i < count; ++i)
        nodes.append(QJsonObject { { "id", QString("n%1").arg(i) }, { "shape", "rect" }, { "x", i * 10 } });
    return nodes;
}

HttpResult InProcessService::upload(const QString& path, const QByteArray& data, const QString& fileName,
    const QByteArray& partType, const QString& token) const
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path)));
    // The header is sent even for an empty token, as the bare "Bearer ".
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader, partType);
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
        QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(fileName));
    part.setBody(data);
    multi->append(part);
    QNetworkReply* reply = manager.post(request, multi);
    // Parenting the multipart body to the reply frees it when awaitReply deletes the reply.
    multi->setParent(reply);
    return awaitReply(reply);
}

// Spins a local event loop until the reply finishes; without an HTTP answer the status attribute
// is invalid and reads as 0. The reply is deleted here, so callers must not use it afterwards.
HttpResult awaitReply(QNetworkReply* reply)
{
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpResult result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.json = QJsonDocument::fromJson(result.body).object();
    for (const QNetworkReply::RawHeaderPair& header : reply->rawHeaderPairs())
        result.headers.emplace(header.first.toStdString(), header.second.toStdString());
    delete reply;
    return result;
}

void addDatabaseRows()
{
    QTest::addColumn<QString>("database");
    QTest::newRow("sqlite") << QString();
    // An unset variable gives an empty setting, the same one the sqlite row uses.
    QTest::newRow("postgresql") << qEnvironmentVariable("LUMORA_TEST_POSTGRES");
}

// QFETCH reads the current row's "database", so this must run inside a test whose data function
// called addDatabaseRows.
std::unique_ptr<Store> openRowStore(const QString& dataDir)
{
    QFETCH(QString, database);
    QString error;
    std::unique_ptr<Store> store = openStore(database, dataDir, &error);
    if (!store)
        qWarning("%s", qPrintable(error));
    return store;
}

// Adds up the user's diagram sizes, the byte lengths of their diagrams' revisions and their drive
// file sizes; COALESCE makes an empty part count as 0, and -1 means the connection or query
// failed.
qint64 summedStoredBytes(const QString& dataDir, const QString& userId)
{
    QFETCH(QString, database);
    QString error;
    const std::unique_ptr<SqlConnector> connector = SqlConnector::fromSetting(database, dataDir, &error);
    if (!connector)
        return -1;
    QSqlQuery sum(connector->connection());
    sum.prepare("SELECT (SELECT COALESCE(SUM(size_bytes), 0) FROM diagrams WHERE owner_id = ?) + "
                "(SELECT COALESCE(SUM(LENGTH(r.content)), 0) FROM revisions r JOIN diagrams d "
                "ON d.id = r.diagram_id WHERE d.owner_id = ?) + "
                "(SELECT COALESCE(SUM(size_bytes), 0) FROM drive_files WHERE owner_id = ?)");
    // The three bind values fill the three placeholders in order, all with the same user.
    sum.addBindValue(userId);
    sum.addBindValue(userId);
    sum.addBindValue(userId);
    return sum.exec() && sum.next() ? sum.value(0).toLongLong() : -1;
}

} // namespace lumora
