// The lumora-server executable: its admin commands, HTTPS, and what survives a restart or
// a kill -9 in the middle of a burst of saves.
#include "crypto.h"
#include "servertestkit.h"
#include "tlscertificate.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <boost/asio/ssl.hpp>

#include <openssl/ssl.h>

#include <atomic>
#include <numeric>
#include <thread>

using namespace lumora;

namespace {

// Outcome of one run of the server executable. When the process does not finish within run's time
// limit, run returns a default value: exitCode stays -1 and both texts are empty.
struct CommandResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// The most memory the process has held at once, in KiB.
qint64 peakMemoryKib(qint64 pid)
{
    // The reading comes from the Linux /proc status file and returns -1 when that file cannot be
    // opened. If no VmHWM line matches, the capture is empty and toLongLong yields 0.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Static, so the pattern is compiled once across all calls.
    static const QRegularExpression peak("VmHWM:\\s+(\\d+) kB");
    return peak.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

// Node n has id "n" and x equal to n, so count 3 gives ids "0", "1" and "2". The list for n is the
// list for n-1 plus one node. A stored node array can therefore be checked against
// numberedNodes(its own size) to show it is exactly one whole save.
QJsonArray numberedNodes(int count)
{
    QJsonArray nodes;
    for (int i = 0; i < count; ++i)
        nodes.append(QJsonObject { { "id", QString::number(i) }, { "x", i } });
    return nodes;
}

} // namespace

// Each test runs the real server executable as child processes against a temporary data directory.
// init and cleanup run around every test function and every data row, so the directory starts
// fresh each time. Only a PostgreSQL database given from outside keeps data between runs.
class TestServerProcess : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void helpDocumentsEveryCommand();
    void userCommands();
    void sessionCommands();
    void accessLogNamesTheUser();
    void addUserRejects_data();
    void addUserRejects();
    void drivePut_data();
    void drivePut();
    void releasePublish_data();
    void releasePublish();
    void survivesKillDuringSaves_data();
    void survivesKillDuringSaves();
    void servesHttps();
    void bodyLimitsKeepMemoryFlat_data();
    void bodyLimitsKeepMemoryFlat();
    void tlsSuites_data();
    void tlsSuites();
    void conflictingSavesFromTwoProcesses_data();
    void conflictingSavesFromTwoProcesses();

private:
    CommandResult run(const QStringList& arguments, const QByteArray& input = {});
    // Starts "serve" on a free port; returns the port, 0 when it did not come up.
    int startServer(const QStringList& extra = {});
    QString signIn(
        int port, const QString& email, const QString& password, bool tls = false, const QString& ca = {});

    // Replaced in every init, so each test and data row gets a new directory for the SQLite file
    // and uploaded files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Passed as --database to every command and server; init clears it, so only the rows that set
    // it use PostgreSQL.
    QString m_database; // empty: SQLite in m_dir
    // The processes startServer started; the last is the one tests talk to by default.
    std::vector<std::unique_ptr<QProcess>> m_servers;
    // Precondition: startServer has been called at least once in this test, otherwise back() on
    // the empty vector is undefined.
    QProcess& server() { return *m_servers.back(); }
};

void TestServerProcess::init()
{
    // Replacing the pointer destroys the previous QTemporaryDir, which removes that directory.
    m_dir = std::make_unique<QTemporaryDir>();
    m_database.clear();
}

void TestServerProcess::cleanup()
{
    // Every started server is killed, including ones a test already killed or terminated. Kill
    // rather than terminate means a server that ignores shutdown cannot stall the suite.
    for (const std::unique_ptr<QProcess>& server : m_servers) {
        server->kill();
        // Waiting reaps each process before the temporary directory of the next init replaces this
        // one.
        server->waitForFinished();
    }
    m_servers.clear();
}

CommandResult TestServerProcess::run(const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    // --data-dir and --database are appended after the caller's arguments, so every admin command
    // works on the same store as the servers started by startServer.
    process.start(
        LUMORA_SERVER_EXE, arguments + QStringList { "--data-dir", m_dir->path(), "--database", m_database });
    // Commands such as user add read the password as a line from standard input, which is why
    // callers pass it with a trailing newline.
    process.write(input);
    // Closing sends end-of-file, so a command that reads more input, or none at all, never waits
    // for more.
    process.closeWriteChannel();
    // Two minutes per command. On timeout the QProcess is destroyed when it leaves scope, and its
    // destructor kills the child.
    if (!process.waitForFinished(120000))
        return {};
    return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError()) };
}

int TestServerProcess::startServer(const QStringList& extra)
{
    // The process is stored before it starts, so cleanup reaps it even when it never reports a
    // port.
    m_servers.push_back(std::make_unique<QProcess>());
    // Makes waitForReadyRead and bytesAvailable watch standard error. The listening line is read
    // from it here, and accessLogNamesTheUser later reads its access log the same way.
    server().setReadChannel(QProcess::StandardError);
    // Listening on port 0 lets the operating system choose a free port. The real port is read back
    // from the server's announcement, so parallel runs do not collide.
    server().start(LUMORA_SERVER_EXE,
        QStringList {
            "serve", "--listen", "127.0.0.1:0", "--data-dir", m_dir->path(), "--database", m_database }
            + extra);
    static const QRegularExpression listening("listening on https?://127\\.0\\.0\\.1:(\\d+)");
    // Output may arrive in pieces, so the whole text seen so far is matched again after each read.
    QByteArray seen;
    // waitForReadyRead fails after 60 seconds without output, or when the process has exited, and
    // that ends the loop.
    while (server().waitForReadyRead(60000)) {
        seen += server().readAllStandardError();
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(seen));
        if (match.hasMatch())
            return match.captured(1).toInt();
    }
    // Returning 0 lets callers fail with QVERIFY(port), while the warning shows what the server
    // printed instead.
    qWarning("server did not start: %s", seen.constData());
    return 0;
}

QString TestServerProcess::signIn(
    int port, const QString& email, const QString& password, bool tls, const QString& ca)
{
    // The result is an empty string when the reply carries no token, which tests use to assert
    // that a sign-in failed.
    TestClient client(port, tls, ca);
    return client.postJson("/api/auth/native-login", { { "email", email }, { "password", password } }, {})
        .json["token"]
        .toString();
}

void TestServerProcess::helpDocumentsEveryCommand()
{
    const CommandResult help = run({ "--help" });
    QCOMPARE(help.exitCode, 0);
    // Only substrings are checked, so the commands and options may appear in any order or layout
    // in the help text.
    for (const char* command : { "serve", "user add", "user passwd", "user list", "user sessions",
             "user signout", "drive put", "release publish" })
        QVERIFY2(help.out.contains(command), command);
    const CommandResult serveHelp = run({ "serve", "--help" });
    QCOMPARE(serveHelp.exitCode, 0);
    for (const char* option : { "--listen", "--database", "--data-dir", "--tls-cert", "--tls-key",
             "LUMORA_LISTEN", "LUMORA_DATABASE", "--max-body-mib", "--max-records", "LUMORA_MAX_RECORDS",
             "--quota-mib", "LUMORA_QUOTA_MIB", "--history-all-days", "--history-hourly-days", "--trash-days",
             "LUMORA_TRASH_DAYS" })
        QVERIFY2(serveHelp.out.contains(option), option);
    // An unknown command exits with 2. Across these tests, usage errors exit with 2 and failures
    // of well-formed commands exit with 1.
    QCOMPARE(run({ "frobnicate" }).exitCode, 2);
}

void TestServerProcess::userCommands()
{
    // The address is given in mixed case; the confirmation and the listing show it lowercased.
    const CommandResult added = run({ "user", "add", "--email", "Jo@Example.org", "--name", "Jo Jones",
                                        "--plan", "Team", "--suite-included" },
        "first secret\n");
    QCOMPARE(added.exitCode, 0);
    QCOMPARE(added.out, QString("Added the account jo@example.org.\n"));
    // The second add uses the lowercase form and is refused as a duplicate. The account stays as
    // the first add made it, as the listing shows.
    const CommandResult again
        = run({ "user", "add", "--email", "jo@example.org", "--name", "Jo" }, "another secret\n");
    QCOMPARE(again.exitCode, 1);
    QCOMPARE(again.err, QString("lumora-server: An account for jo@example.org already exists.\n"));
    // The listing has one tab-separated line per account: address, name, plan and the suite flag.
    QCOMPARE(run({ "user", "list" }).out, QString("jo@example.org\tJo Jones\tTeam\tsuite included\n"));

    // The server starts after the account was written by a separate process and finds it in the
    // shared store.
    const int port = startServer();
    QVERIFY(port);
    const QString oldToken = signIn(port, "jo@example.org", "first secret");
    QVERIFY(!oldToken.isEmpty());
    QCOMPARE(TestClient(port).get("/api/me", oldToken).json["plan_label"].toString(), QString("Team"));

    // Five characters against the ten-character minimum. The rejected change leaves the existing
    // session usable, as the following 200 shows.
    const CommandResult tooShort = run({ "user", "passwd", "--email", "jo@example.org" }, "short\n");
    QCOMPARE(tooShort.exitCode, 1);
    QCOMPARE(tooShort.err, QString("lumora-server: The password must have at least 10 characters.\n"));
    QCOMPARE(TestClient(port).get("/api/me", oldToken).status, 200);

    // The password is changed by a separate process while the server runs. Yet the server then
    // refuses the old token with 401, and only the new password signs in.
    const CommandResult changed = run({ "user", "passwd", "--email", "jo@example.org" }, "second secret\n");
    QCOMPARE(changed.exitCode, 0);
    QCOMPARE(TestClient(port).get("/api/me", oldToken).status, 401);
    QVERIFY(signIn(port, "jo@example.org", "first secret").isEmpty());
    QVERIFY(!signIn(port, "jo@example.org", "second secret").isEmpty());
}

void TestServerProcess::sessionCommands()
{
    QCOMPARE(
        run({ "user", "add", "--email", "liv@example.org", "--name", "Liv" }, "long enough\n").exitCode, 0);
    QCOMPARE(run({ "user", "sessions", "--email", "liv@example.org" }).out,
        QString("liv@example.org has no open sessions.\n"));
    const int port = startServer();
    QVERIFY(port);
    TestClient client(port);
    // The user agent is set so that it shows up in the session listing below.
    client.setUserAgent("LumoraDraw/0.3.0 (Linux)");
    const QString token = client
                              .postJson("/api/auth/native-login",
                                  { { "email", "liv@example.org" }, { "password", "long enough" } }, {})
                              .json["token"]
                              .toString();
    QVERIFY(!token.isEmpty());

    const CommandResult listed = run({ "user", "sessions", "--email", "liv@example.org" });
    QCOMPARE(listed.exitCode, 0);
    // One anchored line: three UTC timestamps, then the user agent. A second session would add a
    // line and break the match.
    static const QRegularExpression line("^created (\\S+Z)\tlast used (\\S+Z)\texpires (\\S+Z)\t"
                                         "LumoraDraw/0\\.3\\.0 \\(Linux\\)\n$");
    const QRegularExpressionMatch match = line.match(listed.out);
    QVERIFY2(match.hasMatch(), qPrintable(listed.out));
    // Creation time equals last-use time because the token has not been used since sign-in.
    QCOMPARE(match.captured(1), match.captured(2));
    // The listing never prints the token itself.
    QVERIFY(!listed.out.contains(token));

    const CommandResult signedOut = run({ "user", "signout", "--email", "liv@example.org" });
    QCOMPARE(signedOut.exitCode, 0);
    QCOMPARE(signedOut.out, QString("Signed out every session of liv@example.org.\n"));
    // Signing out through the command invalidates the token in the running server.
    QCOMPARE(client.get("/api/me", token).status, 401);
    QCOMPARE(run({ "user", "sessions", "--email", "liv@example.org" }).out,
        QString("liv@example.org has no open sessions.\n"));
    // Signing out an address with no account fails with exit code 1.
    QCOMPARE(run({ "user", "signout", "--email", "nobody@example.org" }).exitCode, 1);
}

void TestServerProcess::accessLogNamesTheUser()
{
    QCOMPARE(
        run({ "user", "add", "--email", "max@example.org", "--name", "Max" }, "long enough\n").exitCode, 0);
    const int port = startServer();
    QVERIFY(port);
    TestClient client(port);
    const QString token = signIn(port, "max@example.org", "long enough");
    QCOMPARE(client.get("/api/me", token).status, 200);

    // The account page signs in with a cookie, and changes things with a CSRF token beside it.
    const HttpResult pageSignIn = client.postJson(
        "/account/api/sign-in", { { "email", "max@example.org" }, { "password", "long enough" } }, {});
    QCOMPARE(pageSignIn.status, 200);
    const std::string setCookie = pageSignIn.header("Set-Cookie");
    // Keeps only the name=value pair, dropping attributes such as Path after the first semicolon.
    const std::string cookie = setCookie.substr(0, setCookie.find(';'));
    const std::string csrf = pageSignIn.json["csrf_token"].toString().toStdString();
    QVERIFY(!csrf.empty());
    const QByteArray rename = R"({"name":"Max Planck"})";
    // Reading the session needs only the cookie; no CSRF token is sent here.
    QCOMPARE(client.send("GET", "/account/api/session", {}, {}, {}, { { "Cookie", cookie } }).status, 200);
    QCOMPARE(client
                 .send("PUT", "/account/api/profile", rename, {}, "application/json",
                     { { "Cookie", cookie }, { "X-CSRF-Token", csrf } })
                 .status,
        200);
    // The same change without X-CSRF-Token is refused with 403 even though the cookie is valid.
    QCOMPARE(
        client.send("PUT", "/account/api/profile", rename, {}, "application/json", { { "Cookie", cookie } })
            .status,
        403);
    // Without the cookie the account page reports no session with 401.
    QCOMPARE(client.get("/account/api/session", {}).status, 401);

    // Every reply is logged before it is sent, so all seven lines are there once the
    // last reply is.
    QString log;
    // Captures method, path, status and user from lines of the form "<field> METHOD PATH STATUS
    // <n>ms user=<id>". MultilineOption makes ^ and $ match at each line.
    static const QRegularExpression accessLine(
        "^\\S+ (\\S+) (\\S+) (\\d+) [0-9.]+ms user=(\\S+)$", QRegularExpression::MultilineOption);
    QList<QStringList> lines;
    // The whole log gathered so far is parsed again after every read, since a line can be split
    // across reads. Sixty seconds of silence ends the loop early and makes the comparison fail.
    while (lines.size() < 7) {
        if (server().bytesAvailable() == 0 && !server().waitForReadyRead(60000))
            break;
        log += QString::fromUtf8(server().readAllStandardError());
        lines.clear();
        for (const QRegularExpressionMatch& m : accessLine.globalMatch(log))
            lines.append(m.capturedTexts().mid(1));
    }
    // The test does not know the account's id, so it takes it from the authenticated GET /api/me.
    // It then expects the same id on the cookie-authenticated lines, including the 403.
    const QString bearerUser = lines.value(1).value(3);
    QVERIFY2(bearerUser != "-" && !bearerUser.isEmpty(), qPrintable(log));
    // Sign-in requests and the cookieless request log "-" because no user was signed in when they
    // arrived.
    const QList<QStringList> expected {
        { "POST", "/api/auth/native-login", "200", "-" },
        { "GET", "/api/me", "200", bearerUser },
        { "POST", "/account/api/sign-in", "200", "-" },
        { "GET", "/account/api/session", "200", bearerUser },
        { "PUT", "/account/api/profile", "200", bearerUser },
        { "PUT", "/account/api/profile", "403", bearerUser },
        { "GET", "/account/api/session", "401", "-" },
    };
    QCOMPARE(lines, expected);
    // The bearer token, the cookie value after '=', the CSRF token and the password must not
    // appear anywhere in the log.
    for (const QString& secret : { token, QString::fromStdString(cookie.substr(cookie.find('=') + 1)),
             QString::fromStdString(csrf), QStringLiteral("long enough") })
        QVERIFY(!log.contains(secret));
}

void TestServerProcess::addUserRejects_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // An empty line counts as no password at all.
    QTest::newRow("no password") << QStringList { "--email", "k@example.org", "--name", "K" }
                                 << QByteArray("\n") << 1 << "lumora-server: No password was given.\n";
    // Nine digits, one character short of the ten-character minimum.
    QTest::newRow("short password") << QStringList { "--email", "k@example.org", "--name", "K" }
                                    << QByteArray("123456789\n") << 1
                                    << "lumora-server: The password must have at least 10 characters.\n";
    // A missing name and a malformed address both get the same usage message and exit code 2.
    QTest::newRow("no name")
        << QStringList { "--email", "k@example.org" } << QByteArray("long enough\n") << 2
        << "lumora-server: user add needs --email with an e-mail address and a non-empty --name.\n";
    QTest::newRow("bad email")
        << QStringList { "--email", "k at example", "--name", "K" } << QByteArray("long enough\n") << 2
        << "lumora-server: user add needs --email with an e-mail address and a non-empty --name.\n";
    // A --password option is refused as unknown, so a password can be given only on standard
    // input.
    QTest::newRow("password option") << QStringList { "--email", "k@example.org", "--name", "K", "--password",
        "long enough" } << QByteArray("long enough\n")
                                     << 2 << "lumora-server: Unknown option 'password'.\n";
}

void TestServerProcess::addUserRejects()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    const CommandResult result = run(QStringList { "user", "add" } + arguments, input);
    QCOMPARE(result.exitCode, exitCode);
    // startsWith, since more text such as usage may follow the first line.
    QVERIFY2(result.err.startsWith(message), qPrintable(result.err));
    // The empty listing shows that a rejected add leaves no partial account behind.
    QCOMPARE(run({ "user", "list" }).out, QString());
}

void TestServerProcess::drivePut_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    // The expected title comes from the document's "title" field. Without one, as in the next row,
    // it falls back to the file's base name.
    QTest::newRow("native") << "flow.json"
                            << QByteArray(R"({"title": "Flow", "nodes": [{"id": "a"}], "edges": []})")
                            << "native"
                            << "Flow";
    QTest::newRow("native untitled") << "untitled.json" << QByteArray(R"({"nodes": [], "edges": []})")
                                     << "native"
                                     << "untitled";
    // The two .vsdx rows differ only in the entry name inside their content. The second is
    // rejected, so the kind is decided by content, not by extension.
    QTest::newRow("visio") << "plan.vsdx" << QByteArray("PK\x03\x04....visio/document.xml....", 30) << "vsdx"
                           << "plan";
    QTest::newRow("draw.io") << "flow.drawio"
                             << QByteArray("<?xml version=\"1.0\"?>\n<mxfile host=\"x\"><diagram/></mxfile>")
                             << "drawio"
                             << "flow";
    // A .drawio name with non-draw.io XML is rejected, as is JSON whose nodes is not an array. An
    // empty kind marks rows expected to fail.
    QTest::newRow("other XML") << "picture.drawio" << QByteArray("<svg/>") << ""
                               << "";
    QTest::newRow("other zip") << "archive.vsdx" << QByteArray("PK\x03\x04....word/document.xml", 26) << ""
                               << "";
    QTest::newRow("nodes not array") << "bad.json" << QByteArray(R"({"nodes": {}, "edges": []})") << ""
                                     << "";
}

void TestServerProcess::drivePut()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QVERIFY(
        run({ "user", "add", "--email", "lee@example.org", "--name", "Lee" }, "long enough\n").exitCode == 0);
    // The file is written inside the data directory and passed as a positional argument.
    const QString path = m_dir->filePath(fileName);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    const CommandResult put = run({ "drive", "put", "--email", "lee@example.org", path });
    // Rejected files exit with 1 and name the path; nothing more is checked for them.
    if (kind.isEmpty()) {
        QCOMPARE(put.exitCode, 1);
        QCOMPARE(put.err,
            QString("lumora-server: %1 is not a diagram document, a Visio drawing or a draw.io file.\n")
                .arg(path));
        return;
    }
    QCOMPARE(put.exitCode, 0);
    const int port = startServer();
    QVERIFY(port);
    const QString token = signIn(port, "lee@example.org", "long enough");
    // Exactly one file is listed, so the put made one entry with the detected kind and title.
    const QJsonArray files = TestClient(port).get("/api/diagrams/drive/files", token).json["files"].toArray();
    QCOMPARE(files.size(), 1);
    QCOMPARE(files[0]["kind"].toString(), kind);
    QCOMPARE(files[0]["title"].toString(), title);
}

void TestServerProcess::releasePublish_data()
{
    QTest::addColumn<QString>("database");
    QTest::newRow("sqlite") << QString();
    // The connection string comes from the environment. An empty value makes the row skip rather
    // than fail.
    QTest::newRow("postgresql") << qEnvironmentVariable("LUMORA_TEST_POSTGRES");
}

void TestServerProcess::releasePublish()
{
    QFETCH(QString, database);
    if (QByteArray(QTest::currentDataTag()) == "postgresql" && database.isEmpty())
        QSKIP("LUMORA_TEST_POSTGRES is not set; scripts/test starts a PostgreSQL and sets it.");
    m_database = database;
    // The PostgreSQL database outlives the test; names of its own keep reruns apart.
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString email = "max." + stamp + "@example.org";
    const QString app = "draw-" + stamp;
    QVERIFY(run({ "user", "add", "--email", email, "--name", "Max" }, "long enough\n").exitCode == 0);
    // Two and a half chunks and a few bytes, none of them repeating within a chunk.
    QByteArray installer;
    // Appends 32-byte SHA-256 digests of 0, 1, 2… until the size reaches two and a half chunks
    // plus 7 bytes. The size is that bound rounded up to a multiple of 32, so the last chunk is
    // partial. Distinct content means a misplaced or repeated chunk would change the result.
    for (int i = 0; installer.size() < 5 * kReleaseChunkBytes / 2 + 7; ++i)
        installer += QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha256);
    // The space in the name is expected to become an underscore in Content-Disposition.
    const QString path = m_dir->filePath("LumoraDraw Setup.exe");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(installer);
    file.close();
    const CommandResult published = run({ "release", "publish", "--app", app, "--version", "0.3.1", path });
    QCOMPARE(published.exitCode, 0);
    // Publishing the same app and version again fails with 1. A version containing slashes and
    // ".." is a usage error, exit code 2.
    QCOMPARE(run({ "release", "publish", "--app", app, "--version", "0.3.1", path }).exitCode, 1);
    QCOMPARE(run({ "release", "publish", "--app", app, "--version", "1/../2", path }).exitCode, 2);

    const int port = startServer();
    QVERIFY(port);
    const QString token = signIn(port, email, "long enough");
    TestClient client(port);
    QCOMPARE(client.get("/api/updates?client=qt&app=" + app, token).json,
        (QJsonObject { { "version", "0.3.1" } }));
    // The download URL comes from an authenticated POST, but the URL itself is fetched without a
    // token.
    const QString url = client.send("POST", "/api/download/qt/" + app, {}, token).json["url"].toString();
    const HttpResult download = client.get(url, {});
    QCOMPARE(download.status, 200);
    QCOMPARE(download.header("Content-Length"), std::to_string(installer.size()));
    // Comparing digests keeps a failure message short; the byte comparison after it is the exact
    // check.
    QCOMPARE(QCryptographicHash::hash(download.body, QCryptographicHash::Sha256),
        QCryptographicHash::hash(installer, QCryptographicHash::Sha256));
    QVERIFY(download.body == installer);
    QCOMPARE(
        download.header("Content-Disposition"), std::string("attachment; filename=\"LumoraDraw_Setup.exe\""));
    // HEAD reports the same length as GET and sends no body.
    const HttpResult head = client.send("HEAD", url);
    QCOMPARE(head.status, 200);
    QCOMPARE(head.header("Content-Length"), std::to_string(installer.size()));
    QVERIFY(head.body.isEmpty());
}

void TestServerProcess::survivesKillDuringSaves_data()
{
    QTest::addColumn<QString>("database");
    QTest::newRow("sqlite") << QString();
    QTest::newRow("postgresql") << qEnvironmentVariable("LUMORA_TEST_POSTGRES");
}

void TestServerProcess::survivesKillDuringSaves()
{
    QFETCH(QString, database);
    if (QByteArray(QTest::currentDataTag()) == "postgresql" && database.isEmpty())
        QSKIP("LUMORA_TEST_POSTGRES is not set; scripts/test starts a PostgreSQL and sets it.");
    m_database = database;
    // A timestamped address, because the PostgreSQL database keeps accounts from earlier runs.
    const QString email = QString("ned.%1@example.org").arg(QDateTime::currentMSecsSinceEpoch());
    QVERIFY(run({ "user", "add", "--email", email, "--name", "Ned" }, "long enough\n").exitCode == 0);
    int port = startServer();
    QVERIFY(port);
    const QString token = signIn(port, email, "long enough");
    const QString id
        = TestClient(port).postJson("/api/diagrams", { { "title", "Burst" } }, token).json["id"].toString();
    QVERIFY(!id.isEmpty());

    // Each save holds one node more than the one before, so the stored count tells which
    // save was the last to commit.
    std::atomic<int> acknowledged { 0 };
    std::atomic<bool> stop { false };
    // Each save is a PUT on this thread's own connection, carrying n nodes. acknowledged is raised
    // only after a 200, so it counts saves the server confirmed. The first non-200, for example a
    // failed request once the server is gone, ends the loop.
    std::thread saver([&] {
        TestClient client(port);
        for (int n = 1; n < 100000 && !stop; ++n) {
            const QJsonObject body { { "title", "Burst" }, { "nodes", numberedNodes(n) },
                { "edges", QJsonArray() } };
            if (client.putJson("/api/diagrams/" + id, body, token).status != 200)
                break;
            acknowledged = n;
        }
    });
    // Polls for up to two minutes, until at least 40 saves were confirmed, so the kill lands in
    // the middle of a burst.
    QTRY_VERIFY_WITH_TIMEOUT(acknowledged >= 40, 120000);
    // kill ends the server without any chance to shut down, as a kill -9 would.
    server().kill();
    server().waitForFinished();
    // The flag ends the loop even if a request still succeeds. Joining before reading acknowledged
    // makes its final value stable.
    stop = true;
    saver.join();
    const int lastAcknowledged = acknowledged;

    // The restart uses the same data directory and database. The new process becomes server(), and
    // the killed one stays in m_servers for cleanup.
    port = startServer();
    QVERIFY(port);
    const HttpResult loaded = TestClient(port).get("/api/diagrams/" + id, token);
    QCOMPARE(loaded.status, 200);
    const int stored = loaded.json["nodes"].toArray().size();
    // One save more than confirmed is allowed, because a save can commit before its reply reaches
    // the client. For example, acknowledged 57 accepts 57 or 58; 56 would mean a confirmed save
    // was lost.
    QVERIFY2(stored == lastAcknowledged || stored == lastAcknowledged + 1,
        qPrintable(QString("stored %1, acknowledged %2").arg(stored).arg(lastAcknowledged)));
    // Matching numberedNodes(stored) shows the stored document is one complete save, not a mix of
    // two.
    QCOMPARE(loaded.json["nodes"].toArray(), numberedNodes(stored));

    // terminate asks for an orderly shutdown. The server must then exit normally with code 0
    // within a minute.
    server().terminate();
    QVERIFY(server().waitForFinished(60000));
    QCOMPARE(server().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server().exitCode(), 0);
}

void TestServerProcess::servesHttps()
{
    const QString cert = m_dir->filePath("cert.pem");
    const QString key = m_dir->filePath("key.pem");
    // The self-signed certificate also serves as the client's trusted CA in the TLS sign-in below.
    QVERIFY(writeSelfSignedCertificate(cert, key));
    QVERIFY(
        run({ "user", "add", "--email", "oda@example.org", "--name", "Oda" }, "long enough\n").exitCode == 0);
    const int port = startServer({ "--tls-cert", cert, "--tls-key", key });
    QVERIFY(port);

    const QString token = signIn(port, "oda@example.org", "long enough", true, cert);
    QVERIFY(!token.isEmpty());
    QCOMPARE(TestClient(port, true, cert).get("/api/me", token).json.value("user")["name"].toString(),
        QString("Oda"));
    // A plain HTTP client on the TLS port gets no HTTP reply; the test expects status 0 for that.
    QCOMPARE(TestClient(port).get("/healthz", {}).status, 0);

    // Giving a certificate without a key fails with exit 1 before serving, so run gets a finished
    // process.
    const CommandResult missingKey = run({ "serve", "--listen", "127.0.0.1:0", "--tls-cert", cert });
    QCOMPARE(missingKey.exitCode, 1);
    QCOMPARE(missingKey.err, QString("lumora-server: HTTPS needs both a certificate and a private key.\n"));
}

void TestServerProcess::bodyLimitsKeepMemoryFlat_data()
{
    QTest::addColumn<QByteArray>("requestLine");
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<QString>("framing");
    QTest::addColumn<int>("status");
    const QByteArray save = "PUT /api/diagrams/{id} HTTP/1.1";
    const QByteArray signIn = "POST /api/auth/native-login HTTP/1.1";
    // Nine rows: each framing with a save lacking a token, a save with one, and a sign-in. A save
    // without a token gets 401 in every framing. A body over the limit gets 413, except gzip
    // encoding, which gets 415.
    for (const QString framing : { "content-length", "chunked", "gzip" }) {
        QTest::addRow("save, no token, %s", qPrintable(framing)) << save << false << framing << 401;
        QTest::addRow("save, token, %s", qPrintable(framing))
            << save << true << framing << (framing == "gzip" ? 415 : 413);
        QTest::addRow("sign-in, %s", qPrintable(framing))
            << signIn << false << framing << (framing == "gzip" ? 415 : 413);
    }
}

void TestServerProcess::bodyLimitsKeepMemoryFlat()
{
    QFETCH(QByteArray, requestLine);
    QFETCH(bool, withToken);
    QFETCH(QString, framing);
    QFETCH(int, status);
    // The account is made here, not through a sign-in, whose password hashing alone would
    // raise the process's peak memory above anything measured below.
    QString error;
    // The store is opened directly in the test process, with the same database and data directory
    // the server will use.
    std::unique_ptr<Store> store = openStore(m_database, m_dir->path(), &error);
    QVERIFY2(store, qPrintable(error));
    const UserRecord user { randomId(), "mem@example.org", "Mem", "", false, "-" };
    QCOMPARE(store->addUser(user), StoreStatus::Ok);
    const QString token = newToken();
    // The session runs for one hour: 3600 × 1,000,000 microseconds after now.
    store->addToken(tokenHash(token), user.id,
        SignInSession { nowMicros(), nowMicros(), nowMicros() + 3600LL * 1000000, "test", {} });
    const QString diagram = store->createDiagram(user.id, "Kept", {}, {}).value.id;
    // The store is closed before the server opens the same data.
    store.reset();
    // A 1 MiB limit, so the 64 MiB offered below is 64 times what the server may accept.
    const int port = startServer({ "--max-body-mib", "1", "--threads", "2" });
    QVERIFY(port);
    TestClient client(port);
    // A signed-in request and a 50-node save get ordinary allocations into the peak before the
    // baseline is read.
    QCOMPARE(client.get("/api/me", token).status, 200);
    QCOMPARE(
        client.putJson("/api/diagrams/" + diagram, diagramBody("Kept", someNodes(50)), token).status, 200);
    const qint64 before = peakMemoryKib(server().processId());

    // 64 MiB sent in 64 KiB pieces, that is 1024 pieces.
    constexpr qint64 kOffered = 64 * 1024 * 1024;
    const QByteArray piece(64 * 1024, 'x');
    // replace edits the fetched copy in place, putting the diagram id into the request line.
    QByteArray head = requestLine.replace("{id}", diagram.toUtf8()) + "\r\nHost: 127.0.0.1\r\n";
    if (withToken)
        head += "Authorization: Bearer " + token.toUtf8() + "\r\n";
    // The chunked row declares no length. The gzip and plain rows announce the full 64 MiB up
    // front, so the limit can refuse them from the headers alone.
    if (framing == "chunked")
        head += "Transfer-Encoding: chunked\r\n";
    else if (framing == "gzip")
        head += "Content-Encoding: gzip\r\nContent-Length: " + QByteArray::number(kOffered) + "\r\n";
    else
        head += "Content-Length: " + QByteArray::number(kOffered) + "\r\n";
    head += "\r\n";
    qint64 sent = 0;
    const auto nextPiece = [&]() -> QByteArray {
        // An empty piece tells exchange that the whole offered body has been sent.
        if (sent >= kOffered)
            return {};
        sent += piece.size();
        // In chunked framing each piece is preceded by its size in hex, "10000" for 64 KiB, and
        // followed by CRLF.
        return framing == "chunked" ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n" : piece;
    };
    QCOMPARE(RawConnection(port).exchange(head, nextPiece, std::chrono::seconds(30)), status);

    const qint64 after = peakMemoryKib(server().processId());
    // The peak may grow by at most 4096 KiB. Buffering the offered body would raise it far more.
    QVERIFY2(after - before <= 4 * 1024,
        qPrintable(QStringLiteral("peak %1 KiB, then %2 KiB").arg(before).arg(after)));
    // The refused request left the stored 50-node document unchanged.
    QCOMPARE(client.get("/api/diagrams/" + diagram, token).json["nodes"].toArray().size(), 50);
}

void TestServerProcess::tlsSuites_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("ciphers");
    QTest::addColumn<bool>("accepted");
    // TLS 1.3 passes no cipher list, because SSL_CTX_set_cipher_list only sets suites for TLS 1.2
    // and below.
    QTest::newRow("TLS 1.3") << TLS1_3_VERSION << "" << true;
    // Only ECDHE key exchange with AEAD ciphers, AES-GCM or ChaCha20-Poly1305, is expected to be
    // accepted. RSA key exchange, CBC modes and TLS 1.1 are expected to be refused.
    QTest::newRow("TLS 1.2, ECDHE with AES-GCM") << TLS1_2_VERSION << "ECDHE-RSA-AES128-GCM-SHA256" << true;
    QTest::newRow("TLS 1.2, ECDHE with ChaCha20") << TLS1_2_VERSION << "ECDHE-RSA-CHACHA20-POLY1305" << true;
    QTest::newRow("TLS 1.2, RSA key exchange") << TLS1_2_VERSION << "AES128-GCM-SHA256" << false;
    QTest::newRow("TLS 1.2, RSA key exchange with CBC") << TLS1_2_VERSION << "AES128-SHA" << false;
    QTest::newRow("TLS 1.2, ECDHE with CBC") << TLS1_2_VERSION << "ECDHE-RSA-AES128-SHA" << false;
    QTest::newRow("TLS 1.1") << TLS1_1_VERSION << "ECDHE-RSA-AES128-SHA" << false;
}

void TestServerProcess::tlsSuites()
{
    QFETCH(int, version);
    QFETCH(QString, ciphers);
    QFETCH(bool, accepted);
    const QString cert = m_dir->filePath("cert.pem");
    const QString key = m_dir->filePath("key.pem");
    // RSA, so that suites without ECDHE could be chosen at all.
    QVERIFY(writeSelfSignedCertificate(cert, key, CertificateKey::Rsa));
    const int port = startServer({ "--tls-cert", cert, "--tls-key", key });
    QVERIFY(port);

    namespace asio = boost::asio;
    asio::ssl::context context(asio::ssl::context::tls_client);
    SSL_CTX* native = context.native_handle();
    // Security level 0 lets this client offer what a modern library would refuse itself.
    QVERIFY(SSL_CTX_set_min_proto_version(native, version) == 1);
    QVERIFY(SSL_CTX_set_max_proto_version(native, version) == 1);
    if (!ciphers.isEmpty())
        QVERIFY(SSL_CTX_set_cipher_list(native, qPrintable(ciphers + ":@SECLEVEL=0")) == 1);
    asio::io_context io;
    asio::ssl::stream<asio::ip::tcp::socket> stream(io, context);
    boost::system::error_code failed;
    // A failed TCP connect is checked on its own, so that only the handshake decides the row's
    // outcome.
    stream.lowest_layer().connect({ asio::ip::make_address("127.0.0.1"), quint16(port) }, failed);
    QVERIFY(!failed);
    stream.handshake(asio::ssl::stream_base::client, failed);
    // The handshake must succeed exactly when the row expects the server to accept the offer.
    QCOMPARE(!failed, accepted);
}

void TestServerProcess::conflictingSavesFromTwoProcesses_data()
{
    QTest::addColumn<QString>("database");
    QTest::newRow("sqlite") << QString();
    QTest::newRow("postgresql") << qEnvironmentVariable("LUMORA_TEST_POSTGRES");
}

void TestServerProcess::conflictingSavesFromTwoProcesses()
{
    QFETCH(QString, database);
    if (QByteArray(QTest::currentDataTag()) == "postgresql" && database.isEmpty())
        QSKIP("LUMORA_TEST_POSTGRES is not set; scripts/test starts a PostgreSQL and sets it.");
    m_database = database;
    const QString email = QString("ida.%1@example.org").arg(QDateTime::currentMSecsSinceEpoch());
    QVERIFY(run({ "user", "add", "--email", email, "--name", "Ida" }, "long enough\n").exitCode == 0);
    // Two server processes share one data directory and database, like two instances behind one
    // address.
    const int ports[] = { startServer(), startServer() };
    QVERIFY(ports[0] && ports[1]);
    // The token from the first process is used with the second one too, so both see the same
    // sessions.
    const QString token = signIn(ports[0], email, "long enough");
    const QString path = "/api/diagrams/"
        + TestClient(ports[0])
              .postJson("/api/diagrams", { { "title", "Race" } }, token)
              .json["id"]
              .toString();

    // Each round both processes get a save based on the same revision at the same moment.
    // Both are changes: the round is kept in the document too, as a body the same as the
    // stored one would store nothing.
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        // A new diagram starts at revision 1, and each round adds exactly one. Round r therefore
        // saves against revision r+1; in round 0, for example, If-Match is "1" and the winner
        // makes "2".
        const qint64 base = round + 1;
        QList<std::pair<int, QByteArray>> saves;
        for (int side = 0; side < 2; ++side) {
            // Side s stores title "Side s" and s+1 nodes, so the stored document shows which save
            // won.
            QJsonObject body = diagramBody(QString("Side %1").arg(side), numberedNodes(side + 1));
            body.insert("round", round);
            saves.append({ ports[side],
                httpRequest("PUT", path, token, QJsonDocument(body).toJson(),
                    { { "If-Match", "\"" + std::to_string(base) + "\"" } }) });
        }
        // statuses follow the order of saves, so index 0 belongs to the first process.
        const QList<int> statuses = sendAtOnce(saves);
        // Exactly one save may succeed. The other must get 412, because its If-Match revision is
        // no longer current.
        const int winner = statuses[0] == 200 ? 0 : 1;
        QCOMPARE(statuses[winner], 200);
        QCOMPARE(statuses[1 - winner], 412);
        // Reading through the losing process shows that it sees the winner's commit.
        const HttpResult stored = TestClient(ports[1 - winner]).get(path, token);
        QCOMPARE(stored.json["title"].toString(), QString("Side %1").arg(winner));
        QCOMPARE(stored.json["nodes"].toArray(), numberedNodes(winner + 1));
        QCOMPARE(stored.header("ETag"), "\"" + std::to_string(base + 1) + "\"");
    }
    // The limit of 500 is far above the 41 revisions expected.
    const QJsonArray history
        = TestClient(ports[0]).get(path + "/revisions?limit=500", token).json["revisions"].toArray();
    QList<qint64> numbers;
    for (const QJsonValue& revision : history)
        numbers.prepend(revision["revision"].toInteger());
    // Revisions 1 to 41 with no gap: one from creation and one per round. A lost or doubled commit
    // would show up as a gap or a repeat.
    QList<qint64> gapless(kRounds + 1);
    std::iota(gapless.begin(), gapless.end(), 1);
    QCOMPARE(numbers, gapless);
}

QTEST_GUILESS_MAIN(TestServerProcess)
#include "tst_serverprocess.moc"
