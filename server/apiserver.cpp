#include "apiserver.h"

#include "accesslog.h"
#include "accountpage.h"
#include "reply.h"
#include "routes.h"

#include <httplib.h>

#include <chrono>

namespace {

// Texts for the failures cpp-httplib answers itself, before any route runs.
QString detailForStatus(int status, qint64 maxBodyBytes)
{
    switch (status) {
    case 413:
        return QStringLiteral("The request body is larger than the %1 bytes this service accepts.")
            .arg(maxBodyBytes);
    case 414:
        return QStringLiteral("The request address is too long.");
    case 404:
        return QStringLiteral("There is no such address on this service.");
    case 400:
        return QStringLiteral("The request could not be read.");
    default:
        return status >= 500 ? QStringLiteral("The server could not complete the request. Please try again.")
                             : QStringLiteral("The request could not be served.");
    }
}

HttpRequest requestFrom(const httplib::Request& request, const TrustedProxies& proxies)
{
    HttpRequest converted;
    converted.setMethod(QString::fromStdString(request.method));
    converted.setPath(QString::fromStdString(request.path));
    for (const auto& param : request.params)
        converted.addQueryItem(QString::fromStdString(param.first), QString::fromStdString(param.second));
    for (const auto& header : request.headers)
        converted.addHeader(header.first, header.second);
    converted.setBody(QByteArray::fromStdString(request.body));
    const QString peer = QString::fromStdString(request.remote_addr);
    converted.setAddresses(
        canonicalAddress(peer), proxies.clientAddress(peer, converted.header("X-Forwarded-For")));
    QList<FormPart> parts;
    for (const auto& file : request.files)
        parts.append({ QString::fromStdString(file.second.name), QString::fromStdString(file.second.filename),
            QByteArray::fromStdString(file.second.content) });
    converted.setFormParts(parts);
    return converted;
}

void fill(httplib::Response& response, const Reply& reply)
{
    response.status = reply.status;
    for (const auto& header : reply.headers)
        response.set_header(header.first.c_str(), header.second);
    if (!reply.body.isEmpty() || !reply.contentType.empty())
        response.set_content(reply.body.toStdString(), reply.contentType.c_str());
}

} // namespace

ApiServer::ApiServer(Store& store, const ServerSettings& settings)
    : m_store(store)
    , m_settings(settings)
    , m_auth(store, settings.auth)
    , m_links(store, settings.downloadLinkSeconds)
    , m_limits(store, settings.limits)
    , m_router(m_auth)
{
    addAccountRoutes(m_router, m_store, m_auth);
    addDiagramRoutes(m_router, m_store, m_limits);
    addDriveRoutes(m_router, m_store, m_limits);
    addAccountPageRoutes(m_router, m_store, m_auth, m_limits, isTls());
    addUpdateRoutes(m_router, m_store, m_links);
}

ApiServer::~ApiServer()
{
    stop();
}

bool ApiServer::isTls() const
{
    return !m_settings.tlsCert.isEmpty();
}

bool ApiServer::start(const QString& host, int port, QString* error)
{
    if (isTls() != !m_settings.tlsKey.isEmpty()) {
        *error = QStringLiteral("HTTPS needs both a certificate and a private key.");
        return false;
    }
    if (!m_proxies.set(m_settings.trustedProxies, error))
        return false;
    if (isTls())
        m_http = std::make_unique<httplib::SSLServer>(
            m_settings.tlsCert.toLocal8Bit().constData(), m_settings.tlsKey.toLocal8Bit().constData());
    else
        m_http = std::make_unique<httplib::Server>();
    if (!m_http->is_valid()) {
        *error = QStringLiteral("Cannot load the TLS certificate %1 or its key %2.")
                     .arg(m_settings.tlsCert, m_settings.tlsKey);
        return false;
    }
    const int threads = std::max(1, m_settings.threads);
    m_http->new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    m_http->set_payload_max_length(size_t(m_settings.maxBodyBytes));
    // Replies go out as a header write and a body write; without this the body waits for
    // the client's delayed acknowledgement of the header, some 40 ms per request.
    m_http->set_tcp_nodelay(true);
    m_http->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        noteRequestStart();
        // cpp-httplib waits for a body on every POST, PUT and DELETE, even one that announces
        // none (a DELETE usually does not); such requests are served here, with no body.
        if (request.has_header("Content-Length") || request.has_header("Transfer-Encoding"))
            return httplib::Server::HandlerResponse::Unhandled;
        route(request, response);
        return httplib::Server::HandlerResponse::Handled;
    });
    const auto handler
        = [this](const httplib::Request& request, httplib::Response& response) { route(request, response); };
    m_http->Get(".*", handler).Post(".*", handler).Put(".*", handler).Delete(".*", handler);
    m_http->Patch(".*", handler).Options(".*", handler);
    const qint64 maxBody = m_settings.maxBodyBytes;
    m_http->set_error_handler([maxBody](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty())
            fill(response, errorReply(response.status, detailForStatus(response.status, maxBody)));
    });
    m_http->set_exception_handler(
        [maxBody](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            fill(response, errorReply(500, detailForStatus(500, maxBody)));
        });
    m_http->set_logger(writeAccessLine);

    const std::string address = host.toStdString();
    if (port == 0)
        m_port = m_http->bind_to_any_port(address);
    else
        m_port = m_http->bind_to_port(address, port) ? port : -1;
    if (m_port <= 0) {
        *error = QStringLiteral("Cannot listen on %1:%2; is the address in use?").arg(host).arg(port);
        m_http.reset();
        return false;
    }
    m_listenEnded = false;
    m_thread = std::thread([this] {
        m_http->listen_after_bind();
        m_listenEnded = true;
    });
    // stop() only reaches a server that is already listening, so return once it is.
    while (!m_http->is_running() && !m_listenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void ApiServer::stop()
{
    if (!m_http)
        return;
    m_http->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_http.reset();
}

void ApiServer::route(const httplib::Request& request, httplib::Response& response) const
{
    QString routeLabel;
    QString userId;
    const Reply reply = m_router.dispatch(requestFrom(request, m_proxies), &routeLabel, &userId);
    noteRequestRoute(routeLabel, userId);
    fill(response, reply);
}
