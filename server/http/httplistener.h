#pragma once

#include "connectionlimits.h"
#include "httpsession.h"

#include <QString>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>

namespace lumora {

// Accepts connections on one address and hands each, within the connection limits, to a
// session of its own.
class HttpListener : public std::enable_shared_from_this<HttpListener> {
public:
    HttpListener(boost::asio::io_context& io, const SessionContext& context, ConnectionLimits& limits);

    // Binds host:port (port 0 picks a free one). False with a sentence in error when the
    // address cannot be used.
    bool listen(const QString& host, int port, QString* error);
    int port() const;
    void accept();
    void close();

private:
    void onAccept(const boost::system::error_code& error, boost::asio::ip::tcp::socket socket);

    boost::asio::io_context& m_io;
    const SessionContext& m_context;
    ConnectionLimits& m_limits;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_retry;
};

} // namespace lumora
