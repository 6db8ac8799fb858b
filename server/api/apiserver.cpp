/*
 * Assembles and runs the HTTP(S) service. The constructor builds authentication, download links,
 * usage limits and the router, then registers every route group. start() checks the TLS and proxy
 * settings, then creates the event loop, work lanes, reply memory, connection limits and listener,
 * and starts the event threads. stop() tears these down in reverse dependency order. The
 * destructor calls stop(), so a started server always ends its threads.
 */
#include "apiserver.h"

#include "accountpage.h"
#include "connectionlimits.h"
#include "httplistener.h"
#include "httpsession.h"
#include "replies.h"
#include "replymemory.h"
#include "routes.h"
#include "tlscontext.h"
#include "worklanes.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>

#include <algorithm>
#include <cstdio>

namespace lumora {

namespace {

// Reading, writing and TLS take little time next to the routes' storage work.
int eventThreadCount()
{
    // hardware_concurrency() may return 0, which the clamp lifts to 1; a machine with 8 cores
    // still gets 2 threads.
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 2u));
}

LimitSettings limitsWithinTheBodyLimit(const ServerSettings& settings)
{
    LimitSettings limits = settings.limits;
    // An import can never unpack to more than a request body may carry: with a 10 MB body limit, a
    // 50 MB unpacked limit becomes 10 MB.
    limits.maxUnpackedImportBytes = std::min(limits.maxUnpackedImportBytes, settings.maxBodyBytes);
    return limits;
}

} // namespace

// m_router is built from m_auth, which works only because m_auth is declared before m_router.
ApiServer::ApiServer(Store& store, const ServerSettings& settings)
    : m_store(store)
    , m_settings(settings)
    , m_auth(store, settings.auth)
    , m_links(store, settings.downloadLinkSeconds)
    , m_limits(store, limitsWithinTheBodyLimit(settings))
    , m_router(bearerSignIn(m_auth))
{
    addAccountRoutes(m_router, m_store, m_auth);
    // One DiagramHistory is shared by the diagram, account page and revision routes, which each
    // keep a shared_ptr to it.
    const auto history = std::make_shared<DiagramHistory>(m_store);
    addDiagramRoutes(m_router, m_store, m_limits, history);
    addDriveRoutes(m_router, m_store, m_limits);
    addAccountPageRoutes(m_router, m_store, m_auth, m_limits, history, isTls());
    addRevisionRoutes(m_router, m_store, m_limits, history);
    addUpdateRoutes(m_router, m_store, m_links);
}

ApiServer::~ApiServer()
{
    stop();
}

qint64 ApiServer::heldReplyBytes() const
{
    return m_replyMemory ? m_replyMemory->heldBytes() : 0;
}

bool ApiServer::isTls() const
{
    return !m_settings.tlsCert.isEmpty();
}

bool ApiServer::start(const QString& host, int port, QString* error)
{
    // The certificate and the key must both be set or both be empty: a certificate without a key
    // makes isTls() true and !key.isEmpty() false.
    if (isTls() != !m_settings.tlsKey.isEmpty()) {
        *error = QStringLiteral("HTTPS needs both a certificate and a private key.");
        return false;
    }
    if (!m_proxies.set(m_settings.trustedProxies, error))
        return false;
    // m_tls is assigned inside the condition; a null context means makeTlsContext failed and has
    // filled error.
    if (isTls() && !(m_tls = makeTlsContext(m_settings.tlsCert, m_settings.tlsKey, error)))
        return false;

    // The thread count is passed as the io_context's concurrency hint and matches the threads
    // started below.
    m_io = std::make_unique<boost::asio::io_context>(eventThreadCount());
    LaneSettings lanes;
    // Zero or negative settings are raised to 1 here and for the connection limits below.
    lanes.threads = std::max(1, m_settings.threads);
    lanes.passwordChecks = m_settings.passwordChecks;
    lanes.conversions = m_settings.conversions;
    m_lanes = std::make_unique<WorkLanes>(lanes);
    m_replyMemory = std::make_unique<ReplyMemory>(m_settings.maxReplyMemoryBytes);
    m_connectionLimits = std::make_unique<ConnectionLimits>(
        std::max(1, m_settings.maxConnections), std::max(1, m_settings.maxConnectionsPerAddress), m_proxies);
    m_context.reset(
        new SessionContext { m_router, m_proxies, *m_lanes, *m_replyMemory, m_settings, m_tls.get() });
    m_listener = std::make_shared<HttpListener>(*m_io, *m_context, *m_connectionLimits);
    // stop() releases what was just created, since m_io is already set.
    if (!m_listener->listen(host, port, error)) {
        stop();
        return false;
    }
    // Read after listen(), so with port 0 it is the port the system picked.
    m_port = m_listener->port();
    m_listener->accept();
    for (int i = 0; i < eventThreadCount(); ++i)
        m_eventThreads.emplace_back([io = m_io.get()] {
            // A failure in one connection's handler must not end the service.
            for (;;) {
                try {
                    io->run();
                    return;
                } catch (const std::exception& failure) {
                    std::fprintf(stderr, "lumora-server: connection handler failed: %s\n", failure.what());
                }
            }
        });
    return true;
}

void ApiServer::stop()
{
    // With no event loop, the server was never started or is already stopped, so a second call and
    // the destructor do nothing.
    if (!m_io)
        return;
    // No new connections are accepted, then the loop stops and its threads are joined before the
    // lanes stop.
    m_listener->close();
    m_io->stop();
    for (std::thread& thread : m_eventThreads)
        thread.join();
    m_eventThreads.clear();
    m_lanes->stop();
    // The connections go with the event loop; their limits and workers after them.
    m_listener.reset();
    m_io.reset();
    m_context.reset();
    m_connectionLimits.reset();
    m_replyMemory.reset();
    m_lanes.reset();
    m_tls.reset();
}

} // namespace lumora
