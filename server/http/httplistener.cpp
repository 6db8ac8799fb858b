#include "httplistener.h"

#include <boost/asio/strand.hpp>

#include <algorithm>
#include <sys/socket.h>

namespace lumora {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Bursts of new connections queue here rather than being refused.
constexpr int kListenBacklog = std::max(512, SOMAXCONN);

} // namespace

HttpListener::HttpListener(asio::io_context& io, const SessionContext& context, ConnectionLimits& limits)
    : m_io(io)
    , m_context(context)
    , m_limits(limits)
    , m_acceptor(asio::make_strand(io))
    , m_retry(m_acceptor.get_executor())
{ }

bool HttpListener::listen(const QString& host, int port, QString* error)
{
    boost::system::error_code failed;
    tcp::resolver resolver(m_io);
    const tcp::resolver::results_type found
        = resolver.resolve(host.toStdString(), std::to_string(port), tcp::resolver::passive, failed);
    if (!failed && found.empty())
        failed = asio::error::host_not_found;
    if (!failed) {
        const tcp::endpoint endpoint = found.begin()->endpoint();
        m_acceptor.open(endpoint.protocol(), failed);
        if (!failed)
            m_acceptor.set_option(tcp::acceptor::reuse_address(true), failed);
        if (!failed)
            m_acceptor.bind(endpoint, failed);
        if (!failed)
            m_acceptor.listen(kListenBacklog, failed);
    }
    if (failed) {
        *error = QStringLiteral("Cannot listen on %1:%2; is the address in use?").arg(host).arg(port);
        return false;
    }
    return true;
}

int HttpListener::port() const
{
    boost::system::error_code failed;
    const tcp::endpoint local = m_acceptor.local_endpoint(failed);
    return failed ? -1 : local.port();
}

void HttpListener::accept()
{
    m_acceptor.async_accept(asio::make_strand(m_io),
        [self = shared_from_this()](const boost::system::error_code& error, tcp::socket socket) {
            self->onAccept(error, std::move(socket));
        });
}

void HttpListener::close()
{
    asio::post(m_acceptor.get_executor(), [self = shared_from_this()] {
        boost::system::error_code ignored;
        self->m_retry.cancel();
        self->m_acceptor.close(ignored);
    });
}

void HttpListener::onAccept(const boost::system::error_code& error, tcp::socket socket)
{
    if (error == asio::error::operation_aborted || !m_acceptor.is_open())
        return;
    if (error) {
        // Out of descriptors (or another passing failure): try again shortly instead of
        // spinning on a queue that cannot be taken from.
        m_retry.expires_after(std::chrono::milliseconds(100));
        m_retry.async_wait([self = shared_from_this()](const boost::system::error_code& cancelled) {
            if (!cancelled)
                self->accept();
        });
        return;
    }
    boost::system::error_code failed;
    const tcp::endpoint peer = socket.remote_endpoint(failed);
    ConnectionLimits::Ticket ticket;
    if (!failed)
        ticket = m_limits.admit(canonicalAddress(peer.address()));
    if (ticket) {
        // Replies go out as a header write and a body write; without this the body waits
        // for the client's delayed acknowledgement of the header, some 40 ms per request.
        socket.set_option(tcp::no_delay(true), failed);
        serveConnection(std::move(socket), std::move(ticket), m_context);
    } else {
        socket.close(failed);
    }
    accept();
}

} // namespace lumora
