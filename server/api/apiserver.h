#pragma once

#include "auth.h"
#include "downloadlinks.h"
#include "router.h"
#include "serversettings.h"
#include "store.h"
#include "trustedproxies.h"
#include "usagelimits.h"

#include <QString>

#include <memory>
#include <thread>
#include <vector>

namespace boost::asio {
class io_context;
namespace ssl {
class context;
}
} // namespace boost::asio

namespace lumora {

class ConnectionLimits;
class HttpListener;
class ReplyMemory;
class WorkLanes;
struct SessionContext;

// The HTTP(S) service on Boost.Beast: connections are read and written by a few event
// threads, so an idle or slow client costs a socket and a timer; the routes run in work
// lanes on a bounded worker pool, each thread with its own database connection.
class ApiServer {
public:
    ApiServer(Store& store, const ServerSettings& settings);
    ~ApiServer();

    // Binds host:port (port 0 picks a free one) and serves on background threads.
    // False with a sentence in error when the address, a setting or the TLS files cannot
    // be used.
    bool start(const QString& host, int port, QString* error);
    int port() const { return m_port; }
    bool isTls() const;
    // Stops taking requests and waits for the routes under way.
    void stop();
    UsageLimits& limits() { return m_limits; }
    // Bytes of reply bodies held in memory for clients still taking them.
    qint64 heldReplyBytes() const;

private:
    Store& m_store;
    ServerSettings m_settings;
    Auth m_auth;
    DownloadLinks m_links;
    UsageLimits m_limits;
    Router m_router;
    TrustedProxies m_proxies;
    std::unique_ptr<WorkLanes> m_lanes;
    std::unique_ptr<ReplyMemory> m_replyMemory;
    std::unique_ptr<ConnectionLimits> m_connectionLimits;
    std::unique_ptr<boost::asio::ssl::context> m_tls;
    std::unique_ptr<SessionContext> m_context;
    std::unique_ptr<boost::asio::io_context> m_io;
    std::shared_ptr<HttpListener> m_listener;
    std::vector<std::thread> m_eventThreads;
    int m_port = 0;
};

} // namespace lumora
