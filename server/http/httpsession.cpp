/*
 * Serves each accepted connection as an HTTP session, plain or TLS, through asynchronous callbacks
 * on the connection's executor. Each request goes through these steps: header, route match, a
 * token check on the worker lanes for signed-in routes with a body, the body read under a size
 * limit and deadline, the route's work on the lanes, and the reply written back on the executor.
 * Kept-alive connections then loop back to await the next header. Lane tasks read the request and
 * write the user id while the session waits, then post back before any further socket work.
 * Pending callbacks hold the session through shared_ptr. The session holds its Ticket, so the
 * connection counts against the limits until the last callback lets go.
 */
#include "httpsession.h"

#include "accesslog.h"
#include "qbytearraybody.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <chrono>
#include <limits>
#include <optional>
#include <type_traits>

namespace lumora {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// A header over 16 KiB ends in 431 and a closed connection.
constexpr std::uint32_t kHeaderLimit = 16 * 1024;
// A target over 8 KiB gets 414 in onHeader.
constexpr std::size_t kTargetLimit = 8 * 1024;
// The read buffer cannot grow past 64 KiB.
constexpr std::size_t kReadBufferLimit = 64 * 1024;
// A reply goes out in writes of at most this much, each with the whole stall time: a slow
// reader gets its reply as long as it keeps taking some of it.
constexpr std::size_t kWritePiece = 64 * 1024;
// Public routes (health, sign-in, downloads) never need more; a stranger without a token
// cannot make the service hold more than this per connection.
constexpr qint64 kPublicBodyLimit = 64 * 1024;
// How long a TLS shutdown may wait before the socket is closed anyway.
constexpr auto kShutdownTimeout = std::chrono::seconds(5);

const QString kUnreadable = QStringLiteral("The request could not be read.");

Reply busy(const QString& detail)
{
    Reply reply = errorReply(503, detail);
    // Retry-After: 1 asks the client to wait a second before repeating a request the lanes turned
    // away.
    reply.headers.emplace_back("Retry-After", "1");
    return reply;
}

Reply bodyTooLarge(qint64 limit)
{
    return errorReply(
        413, QStringLiteral("The request body is larger than the %1 bytes this service accepts.").arg(limit));
}

// Codings the service would have to undo before reading a body; a small compressed body
// can expand without bound, so none is accepted.
bool hasContentCoding(const http::request_parser<QByteArrayBody>::value_type& header)
{
    const beast::string_view encoding = header[http::field::content_encoding];
    // identity is the one Content-Encoding accepted; any other value counts as a coding.
    if (!encoding.empty() && !beast::iequals(encoding, "identity"))
        return true;
    // Every Transfer-Encoding token except chunked counts, so gzip, chunked is refused as well.
    for (const beast::string_view coding : http::token_list(header[http::field::transfer_encoding])) {
        if (!beast::iequals(coding, "chunked"))
            return true;
    }
    return false;
}

// Stream is either beast::tcp_stream or TlsStream. The TLS-only steps are chosen at compile time
// with if constexpr.
template<class Stream> class HttpSession : public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    HttpSession(
        Stream stream, ConnectionLimits::Ticket ticket, const QString& peer, const SessionContext& context)
        : m_stream(std::move(stream))
        , m_ticket(std::move(ticket))
        , m_peer(peer)
        , m_context(context)
        , m_buffer(kReadBufferLimit)
    { }

    void start()
    {
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            // The handshake shares the header timeout, so a client that connects and never
            // completes TLS is dropped after that time.
            tcp().expires_after(m_context.settings.headerTimeout);
            m_stream.async_handshake(asio::ssl::stream_base::server,
                [self = this->shared_from_this()](const beast::error_code& error) {
                    if (error)
                        return self->close();
                    self->readHeader();
                });
        } else {
            readHeader();
        }
    }

private:
    beast::tcp_stream& tcp() { return beast::get_lowest_layer(m_stream); }
    // True only between a complete header and the end of the body, when body bytes may still be
    // unread on the socket. A reply in that state must close the connection.
    bool bodyPending() const { return m_parser && m_parser->is_header_done() && !m_parser->is_done(); }

    void readHeader()
    {
        // A fresh parser for each request, because a Beast parser can only be used for one
        // message.
        m_parser.emplace();
        // Clearing the route and user means a header that fails to parse is logged with dashes.
        m_match = RouteMatch();
        m_userId.clear();
        m_parser->header_limit(kHeaderLimit);
        // The route decides the limit once the header is known; see afterAccess(). (Not
        // boost::none: this Beast compares a Content-Length with it as smaller than any.)
        m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
        tcp().expires_after(m_context.settings.headerTimeout);
        http::async_read_header(m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](
                const beast::error_code& error, std::size_t) { self->onHeader(error); });
    }

    // A kept-alive connection may stay quiet for the idle time; its next header then has the
    // header time from its first byte.
    void awaitNextRequest()
    {
        // Bytes already buffered from a pipelined request start the next header at once, under the
        // header timeout.
        if (m_buffer.size() > 0)
            return readHeader();
        tcp().expires_after(m_context.settings.idleTimeout);
        // The buffer is empty here, so this asks for its whole 64 KiB.
        m_stream.async_read_some(m_buffer.prepare(kReadBufferLimit - m_buffer.size()),
            [self = this->shared_from_this()](const beast::error_code& error, std::size_t read) {
                self->m_buffer.commit(read);
                if (error)
                    return self->close();
                self->readHeader();
            });
    }

    void onHeader(const beast::error_code& error)
    {
        // The access line's duration counts from the end of the header, not from the connection's
        // first byte.
        m_start = Clock::now();
        // Errors in the HTTP parser's category mean a malformed request and get a 400 before
        // closing. end_of_stream and partial_message mean the client went away and only close, as
        // do socket errors and timeouts.
        if (error == http::error::header_limit)
            return reply(errorReply(431, QStringLiteral("The request header is too large.")), true);
        if (error && error.category() == http::make_error_code(http::error::bad_method).category()
            && error != http::error::end_of_stream && error != http::error::partial_message)
            return reply(errorReply(400, kUnreadable), true);
        if (error)
            return close();

        const auto& header = m_parser->get();
        m_request.setMethod(
            QString::fromLatin1(header.method_string().data(), int(header.method_string().size())));
        // 414 closes the connection, because the rest of the request is not read.
        if (header.target().size() > kTargetLimit)
            return reply(errorReply(414, QStringLiteral("The request address is too long.")), true);
        // A coding the service cannot undo leaves the body's end unknown: read as if there were
        // none, its bytes would pass for the next request.
        if (header.find(http::field::transfer_encoding) != header.end() && !header.chunked())
            return reply(errorReply(400,
                             QStringLiteral("The request's Transfer-Encoding is not supported; send the body "
                                            "with a Content-Length or chunked.")),
                true);
        // The query is decoded here, so setTarget runs before any route sees the request.
        m_request.setTarget(QByteArray(header.target().data(), qsizetype(header.target().size())));
        for (const auto& field : header)
            m_request.addHeader(std::string(field.name_string()), std::string(field.value()));
        // The forwarded address replaces the peer's only when the peer is a trusted proxy.
        m_request.setAddresses(
            m_peer, m_context.proxies.clientAddress(m_peer, m_request.header("X-Forwarded-For")));

        m_match = m_context.router.match(m_request.method(), m_request.path());
        // When no route matches, the router's failure reply is sent. If a body is still pending,
        // the connection closes afterwards, because its bytes would otherwise be read as the next
        // request.
        if (!m_match.handler)
            return reply(m_match.failure, bodyPending());
        // Without a body the token is checked together with the route's work, in one step
        // on the worker pool.
        if (!m_match.signedIn || !bodyPending())
            return afterAccess();
        // The token is checked before any of the body is read: a stranger's upload costs
        // nothing but its header.
        tcp().expires_never();
        m_context.lanes.post([self = this->shared_from_this()] {
            Reply refused;
            // authorize runs on a lane thread and fills m_userId. A refusal replies and closes,
            // because the body is still unread.
            if (!self->m_context.router.authorize(
                    self->m_request.header("Authorization"), &self->m_userId, &refused))
                return self->replyOnStrand(std::move(refused), self->bodyPending());
            // Returns to the stream's executor before the parser or socket is touched again.
            asio::post(self->m_stream.get_executor(), [self] { self->afterAccess(); });
        });
    }

    void afterAccess()
    {
        if (!bodyPending())
            return serve();
        const auto& header = m_parser->get();
        if (hasContentCoding(header))
            return reply(
                errorReply(415,
                    QStringLiteral("The request body must be sent without compression "
                                   "(no Content-Encoding or Transfer-Encoding other than chunked).")),
                bodyPending());
        // Public routes are held to 64 KiB or the configured maximum, whichever is smaller.
        // Signed-in routes get the configured maximum.
        const qint64 limit = m_match.signedIn ? m_context.settings.maxBodyBytes
                                              : std::min(kPublicBodyLimit, m_context.settings.maxBodyBytes);
        // An announced Content-Length above the limit is refused before any body byte is read. A
        // chunked body is held to the limit by the parser as it arrives.
        if (const auto length = m_parser->content_length(); length && *length > std::uint64_t(limit))
            return reply(bodyTooLarge(limit), true);
        m_bodyLimit = limit;
        m_parser->body_limit(std::uint64_t(limit));
        // The whole body has a deadline, not only each pause in it: a client that trickles a
        // byte now and then would otherwise hold its connection for ever. It leaves time for
        // the announced length (or the limit) at the slowest rate the service waits for.
        const qint64 expected = m_parser->content_length() ? qint64(*m_parser->content_length()) : limit;
        // For example, a 10,485,760-byte body at a minimum rate of 1,048,576 bytes a second adds
        // 10,000 ms to bodyTimeout. The max with 1 keeps a zero rate from dividing by zero.
        m_bodyDeadline = Clock::now() + m_context.settings.bodyTimeout
            + std::chrono::milliseconds(
                expected * 1000 / std::max<qint64>(1, m_context.settings.minBodyRate));
        // Without Expect: 100-continue the client is already sending, so the body is read at once.
        if (!beast::iequals(header[http::field::expect], "100-continue"))
            return readBody();
        // 100 Continue goes out only after the token and size checks, so a refused client hears
        // the answer before it sends its body.
        m_continue = http::response<http::empty_body>(http::status::continue_, header.version());
        tcp().expires_after(m_context.settings.stallTimeout);
        http::async_write(m_stream, m_continue,
            [self = this->shared_from_this()](const beast::error_code& error, std::size_t) {
                if (error)
                    return self->close();
                self->readBody();
            });
    }

    void readBody()
    {
        // Each read waits at most the stall time, and never past the deadline for the whole body.
        tcp().expires_at(std::min(Clock::now() + m_context.settings.stallTimeout, m_bodyDeadline));
        http::async_read_some(m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](const beast::error_code& error, std::size_t) {
                // A chunked body that outgrows the limit while arriving ends with 413 and a closed
                // connection.
                if (error == http::error::body_limit)
                    return self->reply(bodyTooLarge(self->m_bodyLimit), true);
                if (error && error.category() == http::make_error_code(http::error::bad_method).category()
                    && error != http::error::partial_message)
                    return self->reply(errorReply(400, kUnreadable), true);
                if (error)
                    return self->close();
                // async_read_some returns after part of the body, so this loops until the parser
                // has the whole message.
                if (!self->m_parser->is_done())
                    return self->readBody();
                self->serve();
            });
    }

    void serve()
    {
        // The body moves out of the parser. The parser stays, because reply() reads the version,
        // method and keep-alive from it.
        m_request.setBody(std::move(m_parser->get().body()));
        tcp().expires_never();
        // post returns false when the lane for this route's cost is full. The client then gets a
        // 503 instead of waiting.
        const bool admitted = m_context.lanes.post(m_match.cost, [self = this->shared_from_this()] {
            const SessionContext& context = self->m_context;
            Reply refused;
            // A signed-in route without a body arrives here with no user id, so its token is
            // checked in this same lane task. A route whose body was read already has m_userId
            // from the check in onHeader.
            if (self->m_match.signedIn && self->m_userId.isEmpty()
                && !context.router.authorize(
                    self->m_request.header("Authorization"), &self->m_userId, &refused))
                return self->replyOnStrand(std::move(refused), false);
            Reply answer;
            // Any exception from a route becomes a generic 500, so the session still replies.
            try {
                answer = context.router.call(self->m_match, self->m_request, self->m_userId);
            } catch (...) {
                answer = errorReply(
                    500, QStringLiteral("The server could not complete the request. Please try again."));
            }
            // The charge returned by keep travels with the reply to the executor. m_charge holds
            // it until writeSome finishes, and then it is reset.
            ReplyMemory::Charge charge = context.replies.keep(&answer);
            self->replyOnStrand(std::move(answer), false, std::move(charge));
        });
        if (!admitted)
            reply(busy(m_match.cost == RouteCost::PasswordCheck
                          ? QStringLiteral("Too many sign-ins are being checked right now. Please try again "
                                           "in a moment.")
                          : QStringLiteral("Too many imports and exports are under way on the service right "
                                           "now. Please try again in a moment.")),
                false);
    }

    void replyOnStrand(Reply answer, bool closeAfter, ReplyMemory::Charge charge = {})
    {
        asio::post(m_stream.get_executor(),
            [self = this->shared_from_this(), answer = std::move(answer), closeAfter,
                charge = std::make_shared<ReplyMemory::Charge>(std::move(charge))]() mutable {
                self->m_charge = std::move(*charge);
                self->reply(std::move(answer), closeAfter);
            });
    }

    // Sends answer; closeAfter when the connection cannot carry another request, such as
    // when a body was left unread.
    void reply(Reply answer, bool closeAfter)
    {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - m_start).count();
        writeAccessLine(m_request.method().isEmpty() ? QStringLiteral("-") : m_request.method(),
            m_match.pattern, answer.status, ms, m_userId.isEmpty() ? answer.userId : m_userId);
        const bool headerRead = m_parser && m_parser->is_header_done();
        // Before a header is read, the reply is HTTP/1.1 and the connection always closes.
        const unsigned version = headerRead ? m_parser->get().version() : 11;
        const bool head = headerRead && m_parser->get().method() == http::verb::head;
        m_closeAfter = closeAfter || !headerRead || !m_parser->get().keep_alive();
        // The request is cleared as soon as it is answered, so its headers and body are not kept
        // during the write or while idle.
        m_request = HttpRequest();
        // A HEAD request for a streamed body takes the buffered path below, which sends only the
        // header.
        if (answer.streamedBody && !head)
            return startStreaming(std::move(answer), version);
        m_response = http::response<QByteArrayBody>(http::status(answer.status), version);
        setHeader(m_response, answer);
        // These statuses carry no body whatever a route put there.
        if (answer.status < 200 || answer.status == 204 || answer.status == 304)
            answer.body.clear();
        // For HEAD, the Content-Length is the size the body would have had: the streamed body's
        // size when there is one. For 204 and 304 it is zero, because the body was cleared above.
        const qint64 bodySize = answer.streamedBody ? answer.streamedBody->size() : answer.body.size();
        m_response.body() = std::move(answer.body);
        // prepare_payload sets Content-Length from the body. For HEAD it is overwritten after the
        // body is emptied.
        m_response.prepare_payload();
        if (head) {
            m_response.body().clear();
            m_response.content_length(bodySize);
        }
        m_serializer.emplace(m_response);
        // Each async_write_some writes at most 64 KiB, so every piece gets its own stall timeout.
        m_serializer->limit(kWritePiece);
        writeSome();
    }

    void writeSome()
    {
        tcp().expires_after(m_context.settings.stallTimeout);
        http::async_write_some(m_stream, *m_serializer,
            [self = this->shared_from_this()](const beast::error_code& error, std::size_t) {
                if (!error && !self->m_serializer->is_done())
                    return self->writeSome();
                // Serializer, response and charge are dropped after the last write or on an error,
                // so the reply's memory is freed before the connection waits for more.
                self->m_serializer.reset();
                self->m_response = {};
                self->m_charge = {};
                self->afterReply(error);
            });
    }

    template<class Body> void setHeader(http::response<Body>& response, const Reply& answer) const
    {
        for (const auto& field : answer.headers)
            response.insert(field.first, field.second);
        if (!answer.contentType.empty())
            response.set(http::field::content_type, answer.contentType);
        // Served over TLS by the service itself: browsers are to use nothing else here.
        if (m_context.tls)
            response.set(http::field::strict_transport_security, "max-age=31536000");
        // Tells the client whether the connection stays open, matching what afterReply will do.
        response.keep_alive(!m_closeAfter);
    }

    void afterReply(const beast::error_code& error)
    {
        if (error || m_closeAfter)
            return close();
        awaitNextRequest();
    }

    // A streamed body goes out one piece at a time: the next piece is read on the worker
    // pool once the socket has taken the one before, so a download holds one piece and no
    // worker while the client is slow to read.
    void startStreaming(Reply answer, unsigned version)
    {
        m_streamed = std::move(answer.streamedBody);
        // The size is taken once; the body's pieces must add up to it exactly, or readPiece closes
        // the connection.
        m_streamedLeft = m_streamed->size();
        m_streamedResponse = http::response<http::buffer_body>(http::status(answer.status), version);
        setHeader(m_streamedResponse, answer);
        // Content-Length is announced from size() up front, so the reply is never chunked.
        m_streamedResponse.content_length(std::uint64_t(m_streamedLeft));
        m_streamedSerializer.emplace(m_streamedResponse);
        // An empty body skips the worker pool: writePiece sends the header with more set to false.
        if (m_streamedLeft == 0)
            return writePiece();
        readPiece();
    }

    void readPiece()
    {
        // No socket deadline runs while a lane reads the next piece.
        tcp().expires_never();
        m_context.lanes.post([self = this->shared_from_this()] {
            QByteArray piece;
            const bool read = self->m_streamed->readNext(&piece);
            asio::post(self->m_stream.get_executor(), [self, read, piece = std::move(piece)]() mutable {
                // A failed read, an empty piece before the end, or a piece longer than what is
                // left ends the stream and closes the connection. The announced Content-Length can
                // then no longer be met.
                if (!read || piece.isEmpty() || piece.size() > self->m_streamedLeft) {
                    self->endStreaming();
                    return self->close();
                }
                self->m_piece = std::move(piece);
                self->m_streamedLeft -= self->m_piece.size();
                self->writePiece();
            });
        });
    }

    void writePiece()
    {
        http::buffer_body::value_type& body = m_streamedResponse.body();
        // With a null pointer and more false, the serializer finishes the body. With more true, it
        // returns need_buffer once this piece is written.
        body.data = m_piece.isEmpty() ? nullptr : m_piece.data();
        body.size = std::size_t(m_piece.size());
        body.more = m_streamedLeft > 0;
        m_streamedSerializer->limit(kWritePiece);
        writeStreamed();
    }

    void writeStreamed()
    {
        tcp().expires_after(m_context.settings.stallTimeout);
        http::async_write_some(m_stream, *m_streamedSerializer,
            [self = this->shared_from_this()](const beast::error_code& error, std::size_t) {
                // need_buffer means the current piece has gone out and the serializer wants the
                // next one; it is not a failure.
                if (error == http::error::need_buffer) {
                    self->m_piece.clear();
                    return self->readPiece();
                }
                if (!error && !self->m_streamedSerializer->is_done())
                    return self->writeStreamed();
                self->m_piece.clear();
                // Reached when the body is complete or a write failed. afterReply then closes or
                // waits for the next request.
                self->endStreaming();
                self->afterReply(error);
            });
    }

    void endStreaming()
    {
        m_streamedSerializer.reset();
        m_streamedResponse = {};
        m_streamed.reset();
    }

    // Ends the connection without reading what the client may still be sending.
    void close()
    {
        // The TLS shutdown exchange gets 5 seconds. Its result is ignored and the socket is closed
        // either way.
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            tcp().expires_after(kShutdownTimeout);
            m_stream.async_shutdown([self = this->shared_from_this()](const beast::error_code&) {
                beast::error_code ignored;
                self->tcp().socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
                self->tcp().close();
            });
        } else {
            beast::error_code ignored;
            tcp().socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
            tcp().close();
        }
    }

    Stream m_stream;
    // Held for the session's lifetime, so the connection's counts are released only when the last
    // shared_ptr to the session goes.
    ConnectionLimits::Ticket m_ticket;
    const QString m_peer;
    const SessionContext& m_context;
    beast::flat_buffer m_buffer;
    // Empty only before the first header. reply() checks it before reading version or method.
    std::optional<http::request_parser<QByteArrayBody>> m_parser;
    HttpRequest m_request;
    RouteMatch m_match;
    QString m_userId;
    // The limit applied to this request's body, kept for the 413 message.
    qint64 m_bodyLimit = 0;
    Clock::time_point m_bodyDeadline;
    Clock::time_point m_start;
    http::response<http::empty_body> m_continue;
    http::response<QByteArrayBody> m_response;
    std::optional<http::response_serializer<QByteArrayBody>> m_serializer;
    ReplyMemory::Charge m_charge;
    // Shared with the lane task that reads pieces; endStreaming resets it.
    std::shared_ptr<StreamedBody> m_streamed;
    qint64 m_streamedLeft = 0;
    http::response<http::buffer_body> m_streamedResponse;
    std::optional<http::response_serializer<http::buffer_body>> m_streamedSerializer;
    // The piece being written. buffer_body points into it, so it must stay unchanged until the
    // serializer asks for more.
    QByteArray m_piece;
    bool m_closeAfter = false;
};

} // namespace

void serveConnection(
    boost::asio::ip::tcp::socket socket, ConnectionLimits::Ticket ticket, const SessionContext& context)
{
    beast::error_code failed;
    const asio::ip::tcp::endpoint peer = socket.remote_endpoint(failed);
    // The peer address takes the same canonical form the listener passed to the connection limits.
    const QString address = QString::fromStdString(canonicalAddress(peer.address()).to_string());
    // A TLS context in the shared context selects the TLS session type for every connection of the
    // service.
    if (context.tls) {
        // start() puts a shared_ptr to the session into each pending callback, which keeps the
        // session alive after this function returns.
        std::make_shared<HttpSession<TlsStream>>(
            TlsStream(beast::tcp_stream(std::move(socket)), *context.tls), std::move(ticket), address,
            context)
            ->start();
    } else {
        std::make_shared<HttpSession<beast::tcp_stream>>(
            beast::tcp_stream(std::move(socket)), std::move(ticket), address, context)
            ->start();
    }
}

} // namespace lumora
