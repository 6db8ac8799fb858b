// The service's connections under abuse: many idle sockets, clients that stall at each
// stage of a request, and more connections than the limits allow.
#include "servertestkit.h"

#include <QtTest>

#include <thread>

using namespace std::chrono_literals;

namespace {

const QByteArray kHealth = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

QByteArray nothingMore()
{
    return {};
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

QTEST_GUILESS_MAIN(TestServerConnections)
#include "tst_serverconnections.moc"
