// The service's connections under abuse: many idle sockets, clients that stall or trickle
// at each stage of a request, bodies in codings the service cannot read, replies taken
// slowly or never, and more connections than the limits allow.
#include "connectionlimits.h"
#include "servertestkit.h"
#include "trustedproxies.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <thread>

using namespace lumora;

using namespace std::chrono_literals;

namespace {

const QByteArray kHealth = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

QByteArray nothingMore()
{
    return {};
}

// A diagram of about `mebibytes` MiB of JSON: shapes with long labels.
QString bigDiagram(InProcessService& service, const QString& owner, int mebibytes)
{
    QJsonArray nodes;
    for (int i = 0; i < mebibytes * 128; ++i)
        nodes.append(QJsonObject { { "id", QString("n%1").arg(i) }, { "shape", "rect" }, { "x", i },
            { "y", 0 }, { "w", 120 }, { "h", 64 }, { "text", QString(8000, QChar('a' + i % 26)) } });
    return service.store().createDiagram(owner, "Big", nodes, {}).value.id;
}

QByteArray getRequest(const QString& path, const QString& token)
{
    return "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token.toUtf8()
        + "\r\nConnection: close\r\n\r\n";
}

} // namespace

class TestServerConnections : public QObject {
    Q_OBJECT

private slots:
    void idleSocketsDoNotStallOthers();
    void timeouts_data();
    void timeouts();
    void connectionLimits_data();
    void connectionLimits();
    void trickledBodiesHaveADeadline_data();
    void trickledBodiesHaveADeadline();
    void transferCodings_data();
    void transferCodings();
    void slowReaderGetsTheWholeReply();
    void unreadRepliesStayWithinTheMemoryBudget();
    void ipv6ClientsCountByTheirSlash64_data();
    void ipv6ClientsCountByTheirSlash64();
};

void TestServerConnections::idleSocketsDoNotStallOthers()
{
    ServerSettings settings;
    settings.maxConnectionsPerAddress = 1000; // all come from loopback
    InProcessService service(settings);
    const QString token = service.tokenFor(service.addUser("ida@example.org"));
    boost::asio::io_context io;
    std::vector<boost::asio::ip::tcp::socket> idle;
    for (int i = 0; i < 300; ++i) {
        idle.emplace_back(io);
        boost::system::error_code failed;
        idle.back().connect({ boost::asio::ip::make_address("127.0.0.1"), quint16(service.port()) }, failed);
        QVERIFY2(!failed, failed.message().c_str());
    }
    QCOMPARE(RawConnection(service.port()).exchange(kHealth, nothingMore, 1s), 200);
    const QByteArray me
        = "GET /api/me HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token.toUtf8() + "\r\n\r\n";
    QCOMPARE(RawConnection(service.port()).exchange(me, nothingMore, 1s), 200);
}

void TestServerConnections::timeouts_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("trickledLines"); // header lines sent one every 100 ms afterwards
    QTest::newRow("silent") << QByteArray() << 0;
    QTest::newRow("header a line at a time") << QByteArray("GET /healthz HTTP/1.1\r\n") << 50;
    QTest::newRow("body stalls") << QByteArray(
        "PUT /api/diagrams/x HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Authorization: Bearer {token}\r\nContent-Length: 100\r\n\r\n{")
                                 << 0;
    QTest::newRow("idle after a reply") << kHealth << 0;
}

void TestServerConnections::timeouts()
{
    QFETCH(QByteArray, sent);
    QFETCH(int, trickledLines);
    ServerSettings settings;
    settings.headerTimeout = 500ms;
    settings.stallTimeout = 500ms;
    settings.idleTimeout = 500ms;
    InProcessService service(settings);
    const QString token = service.tokenFor(service.addUser("tim@example.org"));
    RawConnection connection(service.port());
    QVERIFY(connection.write(sent.replace("{token}", token.toUtf8())));
    for (int i = 0; i < trickledLines && connection.write("X-Slow: 1\r\n"); ++i)
        std::this_thread::sleep_for(100ms);
    QVERIFY(connection.closedWithin(5s));
}

void TestServerConnections::connectionLimits_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("perAddress");
    QTest::addColumn<bool>("loopbackIsProxy");
    QTest::addColumn<bool>("fourthRefused");
    QTest::newRow("per address") << 100 << 3 << false << true;
    QTest::newRow("in all") << 3 << 100 << false << true;
    QTest::newRow("a trusted proxy counts only in all") << 100 << 3 << true << false;
}

void TestServerConnections::connectionLimits()
{
    QFETCH(int, total);
    QFETCH(int, perAddress);
    QFETCH(bool, loopbackIsProxy);
    QFETCH(bool, fourthRefused);
    ServerSettings settings;
    settings.maxConnections = total;
    settings.maxConnectionsPerAddress = perAddress;
    if (loopbackIsProxy)
        settings.trustedProxies = QStringList { "127.0.0.1" };
    InProcessService service(settings);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawConnection>(service.port()));
        QVERIFY(held.back()->isConnected());
    }
    RawConnection fourth(service.port());
    if (!fourthRefused) {
        QCOMPARE(fourth.exchange(kHealth, nothingMore, 5s), 200);
        return;
    }
    QVERIFY(fourth.closedWithin(5s));
    // A closed connection gives its place to the next one.
    held.pop_back();
    int status = 0;
    for (int attempt = 0; attempt < 50 && status != 200; ++attempt) {
        status = RawConnection(service.port()).exchange(kHealth, nothingMore, 5s);
        if (status != 200)
            std::this_thread::sleep_for(100ms);
    }
    QCOMPARE(status, 200);
}

void TestServerConnections::trickledBodiesHaveADeadline_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("piece"); // sent every 100 ms, well within the stall time
    QTest::newRow("a stranger's sign-in") << QByteArray(
        "POST /api/auth/native-login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Content-Length: 60000\r\n\r\n{") << QByteArray(" ");
    QTest::newRow("a signed-in save")
        << QByteArray("PUT /api/diagrams/x HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer {token}\r\n"
                      "Content-Length: 1000000\r\n\r\n{")
        << QByteArray(" ");
    QTest::newRow("a chunked save") << QByteArray(
        "PUT /api/diagrams/x HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer {token}\r\n"
        "Transfer-Encoding: chunked\r\n\r\n")
                                    << QByteArray("1\r\n \r\n");
}

// A client that sends a byte now and then never stalls long enough for the stall time, yet
// its body has to be complete by the body's deadline: here half a second plus what the
// length needs at 64 MiB/s, at most one second.
void TestServerConnections::trickledBodiesHaveADeadline()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, piece);
    ServerSettings settings;
    settings.stallTimeout = 2s;
    settings.bodyTimeout = 500ms;
    settings.minBodyRate = 64 * 1024 * 1024;
    InProcessService service(settings);
    const QString token = service.tokenFor(service.addUser("tia@example.org"));
    RawConnection connection(service.port());
    QVERIFY(connection.write(head.replace("{token}", token.toUtf8())));
    bool closed = false;
    for (int sent = 0; sent < 50 && !closed; ++sent) {
        connection.write(piece);
        closed = connection.closedWithin(100ms);
    }
    QVERIFY2(closed, "the connection was still open after five seconds of trickling");
}

void TestServerConnections::transferCodings_data()
{
    QTest::addColumn<QByteArray>("coding");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("sentChunked"); // body sent as one chunk and the last chunk
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("closes");
    // What a proxy in front might pass on: a body the service cannot tell the end of, which
    // carries another request. Read as no body, that request would delete the diagram.
    const QByteArray hidden = "DELETE /api/diagrams/{id} HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Authorization: Bearer {token}\r\n\r\n";
    QTest::newRow("gzip") << QByteArray("gzip") << hidden << false << 400 << true;
    QTest::newRow("identity") << QByteArray("identity") << hidden << false << 400 << true;
    QTest::newRow("chunked, then gzip") << QByteArray("chunked, gzip") << hidden << false << 400 << true;
    QTest::newRow("gzip, then chunked") << QByteArray("gzip, chunked") << hidden << true << 415 << true;
    QTest::newRow("chunked") << QByteArray("chunked")
                             << QByteArray(R"({"title":"Chunked","nodes":[],"edges":[]})") << true << 200
                             << false;
}

void TestServerConnections::transferCodings()
{
    QFETCH(QByteArray, coding);
    QFETCH(QByteArray, body);
    QFETCH(bool, sentChunked);
    QFETCH(int, status);
    QFETCH(bool, closes);
    InProcessService service;
    const QString owner = service.addUser("ted@example.org");
    const QString token = service.tokenFor(owner);
    const QString id = service.store().createDiagram(owner, "Kept", {}, {}).value.id;
    body.replace("{id}", id.toUtf8()).replace("{token}", token.toUtf8());
    if (sentChunked)
        body = QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n";
    RawConnection connection(service.port());
    const QByteArray head = "PUT /api/diagrams/" + id.toUtf8()
        + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token.toUtf8()
        + "\r\nContent-Type: application/json\r\nTransfer-Encoding: " + coding + "\r\n\r\n";
    QCOMPARE(connection.exchange(head + body, nothingMore, 5s), status);
    if (closes)
        QVERIFY(connection.closedWithin(5s));
    const HttpResult kept = service.client().get("/api/diagrams/" + id, token);
    QCOMPARE(kept.status, 200);
    QCOMPARE(kept.json["title"].toString(), QString(status == 200 ? "Chunked" : "Kept"));
}

// Each piece of a reply has the whole stall time: a client that reads 16 MiB at a few MiB
// a second takes far longer than that in all and still gets every byte.
void TestServerConnections::slowReaderGetsTheWholeReply()
{
    ServerSettings settings;
    settings.stallTimeout = 500ms;
    InProcessService service(settings);
    const QString owner = service.addUser("sly@example.org");
    const QString token = service.tokenFor(owner);
    const QString id = bigDiagram(service, owner, 16);
    RawConnection reader(service.port(), 64 * 1024);
    QVERIFY(reader.write(getRequest("/api/diagrams/" + id, token)));
    const QByteArray received = reader.readSlowly(256 * 1024, 50ms, 120s);
    QVERIFY(received.startsWith("HTTP/1.1 200"));
    const QJsonObject diagram
        = QJsonDocument::fromJson(received.mid(received.indexOf("\r\n\r\n") + 4)).object();
    QCOMPARE(diagram["nodes"].toArray().size(), 16 * 128);
}

// Clients that ask for a large diagram and never read it hold no more of the server's memory
// than its budget for replies; the rest of their replies wait on disk. Everyone else is
// still served, and the room comes back when they leave.
void TestServerConnections::unreadRepliesStayWithinTheMemoryBudget()
{
    ServerSettings settings;
    settings.maxReplyMemoryBytes = 20 * 1024 * 1024;
    InProcessService service(settings);
    const QString owner = service.addUser("una@example.org");
    const QString token = service.tokenFor(owner);
    const QString id = bigDiagram(service, owner, 8);
    std::vector<std::unique_ptr<RawConnection>> unread;
    for (int i = 0; i < 6; ++i) {
        unread.push_back(std::make_unique<RawConnection>(service.port(), 64 * 1024));
        QVERIFY(unread.back()->write(getRequest("/api/diagrams/" + id, token)));
    }
    // A seventh client reads its copy whole while the six hold theirs.
    const HttpResult read = service.client().get("/api/diagrams/" + id, token);
    QCOMPARE(read.status, 200);
    QCOMPARE(read.json["nodes"].toArray().size(), 8 * 128);
    qint64 mostHeld = 0;
    for (int sample = 0; sample < 40; ++sample) {
        mostHeld = std::max(mostHeld, service.server().heldReplyBytes());
        std::this_thread::sleep_for(50ms);
    }
    QVERIFY2(mostHeld > 0, "no reply was held in memory");
    QVERIFY(mostHeld <= settings.maxReplyMemoryBytes);
    unread.clear();
    for (int wait = 0; wait < 100 && service.server().heldReplyBytes() > 0; ++wait)
        std::this_thread::sleep_for(50ms);
    QCOMPARE(service.server().heldReplyBytes(), 0);
}

void TestServerConnections::ipv6ClientsCountByTheirSlash64_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("secondCountedAs");
    QTest::addColumn<bool>("secondAdmitted"); // with one connection allowed per client
    QTest::newRow("same /64") << "2001:db8:1:2::1"
                              << "2001:db8:1:2:ffff:ffff:ffff:fffe"
                              << "2001:db8:1:2::/64" << false;
    QTest::newRow("next /64") << "2001:db8:1:2::1"
                              << "2001:db8:1:3::1"
                              << "2001:db8:1:3::/64" << true;
    QTest::newRow("IPv4 addresses one by one") << "192.0.2.1"
                                               << "192.0.2.2"
                                               << "192.0.2.2" << true;
    QTest::newRow("IPv4 through an IPv6 socket") << "192.0.2.1"
                                                 << "::ffff:192.0.2.1"
                                                 << "192.0.2.1" << false;
}

void TestServerConnections::ipv6ClientsCountByTheirSlash64()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, secondCountedAs);
    QFETCH(bool, secondAdmitted);
    TrustedProxies noProxies;
    ConnectionLimits limits(100, 1, noProxies);
    const ConnectionLimits::Ticket held = limits.admit(boost::asio::ip::make_address(first.toStdString()));
    QVERIFY(held);
    const ConnectionLimits::Ticket next = limits.admit(boost::asio::ip::make_address(second.toStdString()));
    QCOMPARE(bool(next), secondAdmitted);
    QCOMPARE(addressBlock(second), secondCountedAs);
}

QTEST_GUILESS_MAIN(TestServerConnections)
#include "tst_serverconnections.moc"
