#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

namespace lumora {

// How the HTTP layer serves connections: bodies, timeouts, threads and TLS.
struct HttpSettings {
    qint64 maxBodyBytes = 32 * 1024 * 1024;
    int threads = 32; // requests served at once, each with its own database connection
    // Of those threads, how many may check passwords and convert drawings at once; work of
    // either kind beyond a few waiting per place is refused with 503 and Retry-After.
    int passwordChecks = 4;
    int conversions = 8;
    // What reply bodies may hold in memory across all connections; larger replies go out
    // from temporary files.
    qint64 maxReplyMemoryBytes = 256 * 1024 * 1024;
    int maxConnections = 10000;
    int maxConnectionsPerAddress = 256;
    // From a connection's first byte to its request's last header line.
    std::chrono::milliseconds headerTimeout { 10000 };
    // Longest wait for the next bytes of a body, and for a client to take the next piece of
    // its reply.
    std::chrono::milliseconds stallTimeout { 30000 };
    // A whole body has this long, plus the time its length needs at minBodyRate bytes a
    // second.
    std::chrono::milliseconds bodyTimeout { 10000 };
    qint64 minBodyRate = 32 * 1024;
    // Longest wait for the next request on a kept-alive connection.
    std::chrono::milliseconds idleTimeout { 60000 };
    QString tlsCert; // both set: HTTPS only
    QString tlsKey;
    QStringList trustedProxies; // reverse proxies whose X-Forwarded-For names the client
};

} // namespace lumora
