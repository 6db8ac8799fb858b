#pragma once

#include "connectionlimits.h"
#include "httpsettings.h"
#include "replymemory.h"
#include "router.h"
#include "trustedproxies.h"
#include "worklanes.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

namespace lumora {

// What every connection of one server shares; it outlives them all.
struct SessionContext {
    const Router& router;
    const TrustedProxies& proxies;
    WorkLanes& lanes;
    ReplyMemory& replies;
    const HttpSettings& settings;
    boost::asio::ssl::context* tls; // null: plain HTTP
};

// Serves the requests of one accepted connection until it closes. Reading and writing
// happen on the connection's strand; the routes, and the token check of a signed-in
// route before any of its body is read, run in the work lanes.
void serveConnection(
    boost::asio::ip::tcp::socket socket, ConnectionLimits::Ticket ticket, const SessionContext& context);

} // namespace lumora
