#include "servertestkit.h"

#include "crypto.h"

#include <httplib.h>

#include <QEventLoop>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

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

HttpResult TestClient::send(const std::string& method, const QString& path, const QByteArray& body,
    const QString& token, const std::string& contentType)
{
    httplib::Request request;
    request.method = method;
    request.path = path.toStdString();
    if (!token.isEmpty())
        request.headers.emplace("Authorization", "Bearer " + token.toStdString());
    if (!m_userAgent.empty())
        request.headers.emplace("User-Agent", m_userAgent);
    if (!body.isEmpty()) {
        request.body = body.toStdString();
        request.headers.emplace("Content-Type", contentType);
    }
    std::unique_ptr<httplib::ClientImpl> client;
    if (m_tls) {
        auto ssl = std::make_unique<httplib::SSLClient>("127.0.0.1", m_port);
        ssl->set_ca_cert_path(m_caFile.toStdString());
        ssl->enable_server_certificate_verification(true);
        client = std::move(ssl);
    } else {
        client = std::make_unique<httplib::ClientImpl>("127.0.0.1", m_port);
    }
    client->set_read_timeout(30, 0);
    const httplib::Result result = client->send(request);
    HttpResult reply;
    if (!result)
        return reply;
    reply.status = result->status;
    reply.body = QByteArray::fromStdString(result->body);
    reply.json = QJsonDocument::fromJson(reply.body).object();
    reply.contentType = result->get_header_value("Content-Type");
    for (const auto& header : result->headers)
        reply.headers.emplace(header.first, header.second);
    return reply;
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

InProcessService::~InProcessService()
{
    m_server.reset();
    m_store.reset();
}

int InProcessService::port() const
{
    return m_server ? m_server->port() : 0;
}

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

bool InProcessService::restart()
{
    m_server.reset();
    m_store.reset();
    return start();
}

QString InProcessService::addUser(const QString& email, const QString& password, const QString& name,
    const QString& plan, bool suiteIncluded)
{
    const UserRecord user { randomId(), email, name, plan, suiteIncluded,
        password.isEmpty() ? QStringLiteral("no password") : hashPassword(password) };
    return m_store->addUser(user) == StoreStatus::Ok ? user.id : QString();
}

QString InProcessService::tokenFor(const QString& userId, qint64 validForSeconds)
{
    const QString token = newToken();
    const qint64 now = nowMicros();
    m_store->addToken(
        tokenHash(token), userId, Session { now, now, now + validForSeconds * 1000000, {}, {} });
    return token;
}

QJsonObject diagramBody(const QString& title, const QJsonArray& nodes, const QJsonArray& edges)
{
    return QJsonObject { { "title", title }, { "nodes", nodes }, { "edges", edges } };
}

QJsonArray someNodes(int count)
{
    QJsonArray nodes;
    for (int i = 0; i < count; ++i)
        nodes.append(QJsonObject { { "id", QString("n%1").arg(i) }, { "shape", "rect" }, { "x", i * 10 } });
    return nodes;
}

HttpResult InProcessService::upload(const QString& path, const QByteArray& data, const QString& fileName,
    const QByteArray& partType, const QString& token) const
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path)));
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader, partType);
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
        QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(fileName));
    part.setBody(data);
    multi->append(part);
    QNetworkReply* reply = manager.post(request, multi);
    multi->setParent(reply);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpResult result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.json = QJsonDocument::fromJson(result.body).object();
    delete reply;
    return result;
}
