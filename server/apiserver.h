#pragma once

#include "auth.h"
#include "downloadlinks.h"
#include "router.h"
#include "store.h"
#include "trustedproxies.h"
#include "usagelimits.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

struct ServerSettings {
    qint64 maxBodyBytes = 32 * 1024 * 1024;
    int threads = 32;
    QString tlsCert; // both set: HTTPS only
    QString tlsKey;
    QStringList trustedProxies; // reverse proxies whose X-Forwarded-For names the client
    AuthSettings auth;
    LimitSettings limits;
    qint64 downloadLinkSeconds = 10 * 60;
};

// The HTTP(S) service on cpp-httplib: its thread pool serves the routes, each thread with
// its own database connection.
class ApiServer {
public:
    ApiServer(Store& store, const ServerSettings& settings);
    ~ApiServer();

    // Binds host:port (port 0 picks a free one) and serves on background threads.
    // False with a sentence in error when the address or the TLS files cannot be used.
    bool start(const QString& host, int port, QString* error);
    int port() const { return m_port; }
    bool isTls() const;
    // Stops taking requests and waits for those under way.
    void stop();
    UsageLimits& limits() { return m_limits; }

private:
    void route(const httplib::Request& request, httplib::Response& response) const;

    Store& m_store;
    ServerSettings m_settings;
    Auth m_auth;
    DownloadLinks m_links;
    UsageLimits m_limits;
    Router m_router;
    TrustedProxies m_proxies;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    std::atomic<bool> m_listenEnded { false };
    int m_port = 0;
};
