// Memory the service takes while clients download a large release at once: a 200 MiB
// release is published, 8 clients download it together through their signed links, and
// the growth of the process's peak resident memory over what it held before is printed.
// The clients here drop each piece as it arrives, so the growth is the service's.
// "bench_downloads MIB CLIENTS" sets other figures, to see what the growth follows.
// Prints one figure a line.
#include "apiserver.h"
#include "crypto.h"
#include "store.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

using namespace lumora;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Clock = std::chrono::steady_clock;

// Reads a field of /proc/self/status by name, in kB. For example, the line "VmHWM:   73728 kB"
// gives 73728. It returns -1 when the file cannot be opened. When the field is absent the match
// captures nothing, and the empty text converts to 0.
qint64 statusKib(const char* field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("%1:\\s+(\\d+) kB").arg(field));
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

// Lets the peak resident memory start again from what the process holds now.
void resetPeakMemory()
{
    QFile clearRefs("/proc/self/clear_refs");
    // When clear_refs cannot be opened, the peak is not reset, so VmHWM stays the highest value
    // since the process started and the growth printed later may include the publishing step.
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// Writes a release of mib MiB, one 1 MiB block at a time. Each block is filled with a single
// letter cycling from a to z: block 0 is 'a', 25 is 'z' and 26 is 'a' again. It returns true only
// when the store answers Ok.
bool publish(Store& store, const QString& dir, qint64 mib)
{
    QFile file(dir + "/release.bin");
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray block(1024 * 1024, '\0');
    for (qint64 i = 0; i < mib; ++i) {
        block.fill(char('a' + i % 26));
        file.write(block);
    }
    // The writes left the position at the end of the file; without the rewind the store would read
    // nothing from it.
    file.seek(0);
    return store.publishRelease({ "draw", "9.9.9", "release.bin", 0, 0 }, file) == StoreStatus::Ok;
}

// One download on its own connection that keeps none of the body it reads.
class Download : public std::enable_shared_from_this<Download> {
public:
    // Raises the parser's body limit to the maximum, since the parser's default limit would stop
    // the read of a release larger than that limit.
    Download(asio::io_context& io, const asio::ip::tcp::endpoint& service, const std::string& target)
        : m_stream(io)
        , m_service(service)
    {
        m_request = { http::verb::get, target, 11 };
        m_request.set(http::field::host, "127.0.0.1");
        m_parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    }

    void start()
    {
        // Each handler holds a shared_ptr to this object, which keeps it alive while operations
        // are pending. This requires the object to be owned by a shared_ptr, as main does with
        // make_shared. A connect or write error ends the chain quietly, leaving complete() false.
        m_stream.async_connect(m_service, [self = shared_from_this()](beast::error_code error) {
            if (error)
                return;
            http::async_write(self->m_stream, self->m_request, [self](beast::error_code error, std::size_t) {
                if (!error)
                    self->readSome();
            });
        });
    }

    qint64 received() const { return m_received; }
    // main additionally checks the byte count, since a reply can finish with a 200 status but a
    // short body.
    bool complete() const { return m_parser.is_done() && m_parser.get().result_int() == 200; }

private:
    // Points the buffer_body at m_piece before every read, so the parser writes at most 64 KiB
    // into the same vector and overwrites the last piece; nothing accumulates. need_buffer only
    // means the piece is full. The bytes taken equal the piece size minus what the parser left
    // unused: 65536 - 1000 = 64536 when 1000 bytes stayed free.
    void readSome()
    {
        m_parser.get().body().data = m_piece.data();
        m_parser.get().body().size = m_piece.size();
        http::async_read_some(
            m_stream, m_buffer, m_parser, [self = shared_from_this()](beast::error_code error, std::size_t) {
                // Any other error, the end of the stream included, ends this client's chain.
                if (error && error != http::error::need_buffer)
                    return;
                self->m_received += qint64(self->m_piece.size() - self->m_parser.get().body().size);
                // Once the parser is done no further read is queued, so io.run in main returns
                // when every client has finished or failed.
                if (!self->m_parser.is_done())
                    self->readSome();
            });
    }

    beast::tcp_stream m_stream;
    asio::ip::tcp::endpoint m_service;
    http::request<http::empty_body> m_request;
    http::response_parser<http::buffer_body> m_parser;
    beast::flat_buffer m_buffer;
    std::vector<char> m_piece = std::vector<char>(64 * 1024);
    qint64 m_received = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Both figures are needed to override the defaults. A figure that does not parse reads as 0
    // and is raised to 1.
    const qint64 releaseMib = argc == 3 ? std::max(1LL, QByteArray(argv[1]).toLongLong()) : 200;
    const int clients = argc == 3 ? std::max(1, QByteArray(argv[2]).toInt()) : 8;
    QTemporaryDir dir;
    QString error;
    std::unique_ptr<Store> store = openStore({}, dir.path(), &error);
    if (!store || !publish(*store, dir.path(), releaseMib)) {
        std::fprintf(stderr, "bench_downloads: the release could not be published %s\n", qPrintable(error));
        return 1;
    }
    // Once the release is published, the temporary directory holds no second copy of it during the
    // downloads.
    QFile::remove(dir.path() + "/release.bin");
    ApiServer server(*store, ServerSettings {});
    if (!server.start("127.0.0.1", 0, &error)) {
        std::fprintf(stderr, "bench_downloads: %s\n", qPrintable(error));
        return 1;
    }
    const UserRecord user { randomId(), "downloads@bench.example", "Bench", "", false, "-" };
    store->addUser(user);
    const QString token = newToken();
    const qint64 now = nowMicros();
    store->addToken(
        tokenHash(token), user.id, SignInSession { now, now, now + 3600LL * 1000000, "bench", {} });

    asio::io_context io;
    const asio::ip::tcp::endpoint service(asio::ip::make_address("127.0.0.1"), quint16(server.port()));
    // The signed link is fetched synchronously and before the memory baseline, so its cost stays
    // out of the growth.
    beast::tcp_stream linkStream(io);
    linkStream.connect(service);
    http::request<http::empty_body> linkRequest { http::verb::post, "/api/download/qt/draw", 11 };
    linkRequest.set(http::field::host, "127.0.0.1");
    linkRequest.set(http::field::authorization, "Bearer " + token.toStdString());
    http::write(linkStream, linkRequest);
    beast::flat_buffer linkBuffer;
    http::response<http::string_body> linkReply;
    http::read(linkStream, linkBuffer, linkReply);
    const std::string target = QJsonDocument::fromJson(QByteArray::fromStdString(linkReply.body()))["url"]
                                   .toString()
                                   .toStdString();

    // Growth is the peak after the downloads minus the resident memory before them, in kB. For
    // example, 73728 - 40960 = 32768 kB gives 32 MiB.
    const qint64 before = statusKib("VmRSS");
    resetPeakMemory();
    const Clock::time_point started = Clock::now();
    std::vector<std::shared_ptr<Download>> downloads;
    for (int i = 0; i < clients; ++i) {
        downloads.push_back(std::make_shared<Download>(io, service, target));
        downloads.back()->start();
    }
    // All clients run on this one thread, interleaved by the io_context.
    io.run();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const qint64 peak = statusKib("VmHWM");
    int complete = 0;
    qint64 received = 0;
    for (const auto& download : downloads) {
        // A client counts as complete only with a finished 200 reply of exactly releaseMib MiB,
        // which is 209715200 bytes for 200.
        complete += download->complete() && download->received() == releaseMib * 1024 * 1024 ? 1 : 0;
        received += download->received();
    }
    // The rate uses the bytes of all clients, incomplete ones included.
    std::printf("release-download size=%lldMiB clients=%d rss-growth=%.0fMiB complete=%d seconds=%.1f "
                "MiB/s=%.0f\n",
        static_cast<long long>(releaseMib), clients, double(peak - before) / 1024.0, complete, seconds,
        double(received) / 1024.0 / 1024.0 / seconds);
    return 0;
}
