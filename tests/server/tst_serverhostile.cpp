// Bodies built to make the service work or keep without bound, against the real server on
// loopback on both databases: each is answered, within a bound on what the answer holds and
// on what is kept; text is kept exactly or refused the same way on both; the quota counts
// the history and the trash.
#include "crypto.h"
#include "servertestkit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumora;

namespace {

// The service on the current data row's database, with one signed-in user.
struct RowService {
    // Declared before server, so it is destroyed after it; the server is built on *store and must
    // not outlive it.
    std::unique_ptr<Store> store;
    std::unique_ptr<ApiServer> server;
    QString user;
    QString token;

    // Returns false at the first step that fails, so a row can check the whole setup with one
    // QVERIFY.
    bool start(const QString& dataDir, const ServerSettings& settings = {})
    {
        store = openRowStore(dataDir);
        if (!store)
            return false;
        // A fresh random id per call keeps each row's user apart from the users of earlier rows in
        // the same directory.
        user = randomId();
        if (store->addUser({ user, user + "@example.org", "Owner", "Personal", false, "-" })
            != StoreStatus::Ok)
            return false;
        // The store is given only tokenHash(token); the plain token stays in this struct for the
        // client's requests.
        token = newToken();
        // The session runs from now to one hour later in microseconds: 3600LL * 1000000 is
        // 3,600,000,000, which would overflow a 32-bit int without the LL.
        const qint64 now = nowMicros();
        if (store->addToken(
                tokenHash(token), user, SignInSession { now, now, now + 3600LL * 1000000, {}, {} })
            != StoreStatus::Ok)
            return false;
        server = std::make_unique<ApiServer>(*store, settings);
        QString error;
        // Port 0 lets the system choose a free port; client() reads it back from the server.
        return server->start("127.0.0.1", 0, &error);
    }
    // Only valid after start() returned true; before that server is null.
    TestClient client() const { return TestClient(server->port()); }
};

// QSKIP and QVERIFY return from the calling function and the macro declares service in the
// caller's scope, so it is used directly in a test body and not wrapped in a block; postgresql
// rows are skipped before any store is opened.
#define START_ROW_SERVICE(service, settings)                                                                 \
    if (QByteArray(QTest::currentDataTag()).startsWith("postgresql")                                         \
        && qEnvironmentVariable("LUMORA_TEST_POSTGRES").isEmpty())                                           \
        QSKIP("LUMORA_TEST_POSTGRES is not set; scripts/test starts a PostgreSQL and sets it.");             \
    RowService service;                                                                                      \
    QVERIFY(service.start(m_dir.path(), settings))

// A draw.io file of one page holding cells.
QByteArray drawioFile(const QByteArray& cells)
{
    // Cells "0" and "1" are the root and the layer that the given cells use as parent; page name
    // "P" is the one the refusal details in the rows quote.
    return "<mxfile><diagram name=\"P\"><mxGraphModel><root><mxCell id=\"0\"/><mxCell id=\"1\" parent=\"0\"/>"
        + cells + "</root></mxGraphModel></diagram></mxfile>";
}

// A labelled shape whose label has placeholders, filled in from the other attributes.
QByteArray placeholderObject(const QByteArray& id, const QByteArray& label, const QByteArray& attributes)
{
    // label and attributes are pasted in unescaped, so callers pass text already written as XML
    // attribute values.
    return "<object id=\"" + id + "\" placeholders=\"1\" label=\"" + label + "\" " + attributes
        + "><mxCell vertex=\"1\" parent=\"1\"><mxGeometry width=\"80\" height=\"40\" as=\"geometry\"/>"
          "</mxCell></object>";
}

// The style html=1 makes the value read as HTML; the value goes in unescaped, so XML entities in
// it are decoded when the file is parsed, and the fixed id "c" allows one such cell per file.
QByteArray htmlLabelCell(const QByteArray& value)
{
    return "<mxCell id=\"c\" value=\"" + value
        + "\" style=\"html=1;\" vertex=\"1\" parent=\"1\"><mxGeometry width=\"80\" height=\"40\" "
          "as=\"geometry\"/></mxCell>";
}

// A save body with a title and one node whose "text" member is given as its raw JSON.
QByteArray saveWithText(const QByteArray& titleJson, const QByteArray& textJson)
{
    // Both arguments are inserted as raw JSON, unchecked, so rows can send escapes, bad surrogates
    // or raw control bytes exactly as written.
    return "{\"title\": " + titleJson + ", \"nodes\": [{\"id\": \"n\", \"text\": " + textJson
        + "}], \"edges\": []}";
}

// Lengths are in UTF-16 units; a node without "text" counts as 0, and an empty array gives 0.
qsizetype longestText(const QJsonArray& nodes)
{
    qsizetype longest = 0;
    for (const QJsonValue& node : nodes)
        longest = std::max(longest, node["text"].toString().size());
    return longest;
}

} // namespace

class TestServerHostile : public QObject {
    Q_OBJECT

private slots:
    void hostileBodies_data();
    void hostileBodies();
    void textIsKeptExactly_data() { addDatabaseRows(); }
    void textIsKeptExactly();
    void quotaCountsHistoryAndTrash_data();
    void quotaCountsHistoryAndTrash();

private:
    // One directory for the whole test object, removed with it; each row opens its store there and
    // summedStoredBytes reads the user's bytes from it.
    QTemporaryDir m_dir;
};

void TestServerHostile::hostileBodies_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("upload"); // sent as the draw.io file of an import
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("detail"); // of a refusal
    // Checked only when status is 201.
    QTest::addColumn<int>("longest"); // longest text the import made, for a 201

    struct Row {
        const char* name;
        QString method;
        QString path;
        QByteArray body;
        bool upload;
        int status;
        QString detail;
        int longest;
    };
    // "{d}" is replaced by the id of the diagram each row creates first; the import path is used
    // as it stands.
    const QString save = "/api/diagrams/{d}";
    const QString import = "/api/diagrams/import/drawio";
    QList<Row> rows;

    // Each value refers to the next twice: read again for placeholders, 30 of them would
    // ask for 2^30 copies.
    QByteArray chain;
    // For i = 0 this adds a0="%a1%%a1%"; a30 is never defined, so the chain ends there.
    for (int i = 0; i < 30; ++i)
        chain += QString("a%1=\"%a%2%%a%2%\" ").arg(i).arg(i + 1).toUtf8();
    // Filled in once, label "%a0%" becomes "%a1%%a1%", 8 characters, which is the expected longest
    // text; filling in again would keep doubling.
    rows.append({ "placeholders filled in once", "POST", import,
        drawioFile(placeholderObject("c", "%a0%", chain)), true, 201, {}, 8 });
    // 2,100 placeholders each filled with 500 characters give 1,050,000 characters, just past the
    // 1,048,576 a label may have, so the row expects 422.
    rows.append({ "placeholders past a label's length", "POST", import,
        drawioFile(
            placeholderObject("c", QByteArray("%a%").repeated(2100), "a=\"" + QByteArray(500, 'x') + "\"")),
        true, 422,
        "The label of cell \"c\" on page \"P\" is longer than the 1,048,576 characters a label may have.",
        0 });
    // Each of the 40 labels fills to 1,000 × 1,000 = 1,000,000 characters, under the label limit,
    // but together 40,000,000 bytes pass the 33,554,432 of 32 MiB, so only the page total refuses
    // it with 413.
    QByteArray many;
    for (int i = 0; i < 40; ++i)
        many += placeholderObject("c" + QByteArray::number(i), QByteArray("%a%").repeated(1000),
            "a=\"" + QByteArray(1000, 'x') + "\"");
    rows.append({ "placeholders past what an import may hold", "POST", import, drawioFile(many), true, 413,
        "Page \"P\" grows past the 32 MiB a draw.io import may hold once its placeholders are filled in.",
        0 });
    // In the XML attribute each "&amp;" decodes to one "&", so 200,000 of them must come back as
    // text of exactly 200,000 characters.
    rows.append({ "label of ampersands without an end", "POST", import,
        drawioFile(htmlLabelCell(QByteArray("&amp;").repeated(200000))), true, 201, {}, 200000 });
    // Each "&lt;a" decodes to "<a", two characters, so 100,000 repeats must stay 200,000
    // characters of text.
    rows.append({ "label of tags without an end", "POST", import,
        drawioFile(htmlLabelCell(QByteArray("&lt;a").repeated(100000))), true, 201, {}, 200000 });

    const QString tooDeep = "The request body nests arrays and objects more than 256 deep.";
    // 8 << 20 is 8,388,608 opening brackets with nothing else, refused for depth rather than size.
    rows.append({ "8 MiB of brackets", "PUT", save, QByteArray(8 << 20, '['), false, 400, tooDeep, 0 });
    // Under the object, the nodes array and the node, 300 brackets put the text far past 256
    // levels even though the body is small.
    rows.append({ "brackets in a record", "PUT", save,
        saveWithText("\"t\"", QByteArray(300, '[') + QByteArray(300, ']')), false, 400, tooDeep, 0 });
    // A bad string under 200 members with names of 1,000 characters: the detail names the
    // path's start and end.
    const QByteArray name(1000, 'k');
    // A lone high surrogate wrapped in 200 objects, each under a name of 1,000 'k'.
    QByteArray nested = "\"\\ud800\"";
    for (int i = 0; i < 200; ++i)
        nested = "{\"" + name + "\": " + nested + "}";
    // The expected detail is built as the server is expected to shorten it: each name cut to 40
    // characters and an ellipsis, then the whole path cut to its first and last 80 characters
    // around one ellipsis.
    const QString shown = QString(40, 'k') + QChar(0x2026);
    QString path = "nodes[0].text";
    for (int i = 0; i < 200; ++i)
        path += "." + shown;
    path = path.left(80) + QChar(0x2026) + path.right(80);
    rows.append({ "bad text under long names, deep", "PUT", save, saveWithText("\"t\"", nested), false, 400,
        "The member \"" + path + "\" is not valid text: it holds half of a UTF-16 surrogate pair.", 0 });

    const QString nul = "is not valid text: it holds the character U+0000.";
    rows.append({ "title with an escaped U+0000", "PUT", save, saveWithText("\"a\\u0000b\"", "\"x\""), false,
        400, "The member \"title\" " + nul, 0 });
    // The length 5 is needed because the literal holds a NUL byte, where a length taken from the C
    // string would stop.
    rows.append({ "text with a raw U+0000", "PUT", save, saveWithText("\"t\"", QByteArray("\"a\0b\"", 5)),
        false, 400, "The member \"nodes[0].text\" " + nul, 0 });
    // The raw string literal sends the six characters of the JSON escape, not a NUL byte.
    rows.append({ "member name with U+0000", "PUT", save,
        QByteArray(R"({"title": "t", "nodes": [{"a\u0000": 1}], "edges": []})"), false, 400,
        "The name of a member of \"nodes[0]\" " + nul, 0 });
    rows.append({ "new diagram's title with U+0000", "POST", "/api/diagrams",
        QByteArray(R"({"title": "\u0000"})"), false, 400, "The member \"title\" " + nul, 0 });
    rows.append({ "sign-in e-mail with U+0000", "POST", "/api/auth/native-login",
        QByteArray(R"({"email": "a\u0000@example.org", "password": "x"})"), false, 400,
        "The member \"email\" " + nul, 0 });
    // The tab is a raw byte inside the JSON string, not the escape.
    rows.append({ "title with a raw tab", "PUT", save, saveWithText("\"a\tb\"", "\"x\""), false, 400,
        "The member \"title\" is not valid text: it holds a control character that is not written as an "
        "escape.",
        0 });
    rows.append(
        { "title of 201 characters", "PUT", save, saveWithText('"' + QByteArray(201, 'T') + '"', "\"x\""),
            false, 400, "The title can have at most 200 characters.", 0 });
    rows.append({ "new diagram's title of 201 characters", "POST", "/api/diagrams",
        "{\"title\": \"" + QByteArray(201, 'T') + "\"}", false, 400,
        "The title can have at most 200 characters.", 0 });
    // 200 emoji are 800 UTF-8 bytes and 400 UTF-16 units yet must pass the 200-character limit, so
    // the limit counts whole characters.
    rows.append({ "title of 200 characters, each a pair", "PUT", save,
        saveWithText('"' + QByteArray("\xf0\x9f\x98\x80").repeated(200) + '"', "\"x\""), false, 200, {}, 0 });

    // Index 0, an empty string, is the SQLite row's database and index 1 the PostgreSQL one from
    // the environment.
    const QStringList databases { QString(), qEnvironmentVariable("LUMORA_TEST_POSTGRES") };
    // Every row is added once for each backend, SQLite first.
    for (const char* backend : { "sqlite", "postgresql" })
        for (const Row& row : std::as_const(rows))
            QTest::addRow("%s: %s", backend, row.name)
                << databases.at(QByteArray(backend) == "sqlite" ? 0 : 1) << row.method << row.path << row.body
                << row.upload << row.status << row.detail << row.longest;
}

void TestServerHostile::hostileBodies()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(bool, upload);
    QFETCH(int, status);
    QFETCH(QString, detail);
    QFETCH(int, longest);
    START_ROW_SERVICE(service, ServerSettings {});
    TestClient client = service.client();
    // A diagram made before the hostile request: it is the "{d}" target, and a refusal must leave
    // its title as it was.
    const QString kept
        = client.postJson("/api/diagrams", { { "title", "Kept" } }, service.token).json["id"].toString();
    // Taken before the request so a refusal can be checked to add no diagram.
    const qsizetype diagrams = service.store->diagrams(service.user).value.size();

    HttpResult reply;
    if (upload) {
        // Upload rows go as a multipart form holding the body as a file named hostile.drawio, with
        // the content type the helper returns.
        const auto [form, type] = multipartFile(body, "hostile.drawio");
        reply = client.send(method.toStdString(), path, form, service.token, type.toStdString());
    } else {
        reply = client.send(method.toStdString(), QString(path).replace("{d}", kept), body, service.token);
    }
    QCOMPARE(reply.status, status);
    // However the body is built, the answer stays small.
    QVERIFY2(reply.body.size() <= 2048, qPrintable(QString::number(reply.body.size())));
    // A refusal must give the exact detail, keep the diagram count and leave the kept diagram
    // unchanged; a 201 is checked by reading back what the import made, and a 200 only by status
    // and size.
    if (status >= 400) {
        QCOMPARE(reply.json["detail"].toString(), detail);
        QCOMPARE(service.store->diagrams(service.user).value.size(), diagrams);
        QCOMPARE(
            client.get("/api/diagrams/" + kept, service.token).json["title"].toString(), QString("Kept"));
    } else if (status == 201) {
        const HttpResult made = client.get("/api/diagrams/" + reply.json["id"].toString(), service.token);
        QCOMPARE(longestText(made.json["nodes"].toArray()), qsizetype(longest));
    }
}

void TestServerHostile::textIsKeptExactly()
{
    START_ROW_SERVICE(service, ServerSettings {});
    // Noncharacters raw and escaped, pairs raw and escaped, a literal replacement character
    // and escaped controls other than U+0000.
    const QByteArray title
        = "\"\xef\xbf\xbe\xef\xbf\xbf \\ufffe\\uFFFF \\ud83d\\ude00 \xf0\x9f\x98\x80 \xef\xbf\xbd\"";
    const QByteArray text = "\"\\u0001\\\"\\\\\\/\\t\xe2\x9c\x93\xef\xbf\xbf\"";
    const QString keptTitle = QString::fromUtf8(
        "\xef\xbf\xbe\xef\xbf\xbf \xef\xbf\xbe\xef\xbf\xbf \xf0\x9f\x98\x80 \xf0\x9f\x98\x80 \xef\xbf\xbd");
    // The escaped slash is expected back as a plain slash, as JSON defines, and the other escapes
    // as the characters they stand for.
    const QString keptText = QString::fromUtf8("\x01\"\\/\t\xe2\x9c\x93\xef\xbf\xbf");
    TestClient client = service.client();
    const QString id
        = client.postJson("/api/diagrams", { { "title", "Kept" } }, service.token).json["id"].toString();
    const HttpResult saved
        = client.send("PUT", "/api/diagrams/" + id, saveWithText(title, text), service.token);
    QCOMPARE(saved.status, 200);
    QCOMPARE(saved.json["title"].toString(), keptTitle);
    const HttpResult loaded = client.get("/api/diagrams/" + id, service.token);
    QCOMPARE(loaded.json["title"].toString(), keptTitle);
    QCOMPARE(loaded.json["nodes"][0]["text"].toString(), keptText);
    // The list must show the same title as the diagram itself, checked only for the entry with
    // this id.
    for (const QJsonValue& d : client.get("/api/diagrams", service.token).json["diagrams"].toArray())
        if (d["id"].toString() == id)
            QCOMPARE(d["title"].toString(), keptTitle);
    // The stored revision must keep the text as exactly as the live diagram.
    const HttpResult first = client.get("/api/diagrams/" + id + "/revisions/2", service.token);
    QCOMPARE(first.json["title"].toString(), keptTitle);
    QCOMPARE(first.json["nodes"][0]["text"].toString(), keptText);
    // The same raw title through the create path must be kept the same way as through a save.
    const HttpResult created
        = client.send("POST", "/api/diagrams", "{\"title\": " + title + "}", service.token);
    QCOMPARE(created.status, 201);
    QCOMPARE(created.json["title"].toString(), keptTitle);
}

void TestServerHostile::quotaCountsHistoryAndTrash_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("rounds"); // create, save and delete; else saves of one diagram
    const QStringList databases { QString(), qEnvironmentVariable("LUMORA_TEST_POSTGRES") };
    for (const char* backend : { "sqlite", "postgresql" }) {
        const QString database = databases.at(QByteArray(backend) == "sqlite" ? 0 : 1);
        QTest::addRow("%s: saves of one diagram", backend) << database << false;
        QTest::addRow("%s: create, save and delete", backend) << database << true;
    }
}

void TestServerHostile::quotaCountsHistoryAndTrash()
{
    QFETCH(bool, rounds);
    ServerSettings settings;
    // 16 KiB, 16,384 bytes, small enough for the loop to reach it well within 400 rounds.
    settings.limits.quotaBytes = 16 * 1024;
    START_ROW_SERVICE(service, settings);
    TestClient client = service.client();
    const QString token = service.token;
    QString id = client.postJson("/api/diagrams", { { "title", "Plan" } }, token).json["id"].toString();
    QStringList trashed;
    int refused = 0;
    // Every save differs from the one before, so each keeps a revision of its own.
    for (int i = 0; i < 400 && refused == 0; ++i) {
        // In rounds after the first a new diagram is made each time, and a refused create counts
        // as the refusal.
        if (rounds && i > 0) {
            const HttpResult created = client.postJson("/api/diagrams", { { "title", "Plan" } }, token);
            if (created.status == 507) {
                ++refused;
                break;
            }
            QCOMPARE(created.status, 201);
            id = created.json["id"].toString();
        }
        // Read before the save so a refused save can be shown to keep nothing.
        const qint64 before = summedStoredBytes(m_dir.path(), service.user);
        QJsonArray nodes = someNodes(40);
        nodes.append(
            QJsonObject { { "id", "changed" }, { "text", QString::number(i) + QString(i % 7, 'x') } });
        const HttpResult saved = client.putJson("/api/diagrams/" + id, diagramBody("Plan", nodes), token);
        if (saved.status == 507) {
            ++refused;
            // Nothing of the refused save is kept.
            QCOMPARE(summedStoredBytes(m_dir.path(), service.user), before);
        } else {
            QCOMPARE(saved.status, 200);
        }
        // The deleted diagram goes to the trash and, with its revisions, must still count against
        // the quota.
        if (rounds && saved.status == 200) {
            QCOMPARE(client.send("DELETE", "/api/diagrams/" + id, {}, token).status, 204);
            trashed << id;
        }
        // What the database holds for the user is what the count says, within the quota.
        QCOMPARE(
            service.store->storedBytes(service.user).value, summedStoredBytes(m_dir.path(), service.user));
        QVERIFY(service.store->storedBytes(service.user).value <= settings.limits.quotaBytes);
    }
    QCOMPARE(refused, 1);
    if (!rounds)
        return;
    // The trash counts until it is emptied; then there is room again.
    QVERIFY(!trashed.isEmpty());
    // An id that was never trashed, the first with "x" added, must give 404.
    QCOMPARE(client.send("DELETE", "/api/trash/" + trashed.first() + "x", {}, token).status, 404);
    for (const QString& gone : std::as_const(trashed))
        QCOMPARE(client.send("DELETE", "/api/trash/" + gone, {}, token).status, 204);
    // Emptying the same item twice gives 404 the second time.
    QCOMPARE(client.send("DELETE", "/api/trash/" + trashed.first(), {}, token).status, 404);
    QVERIFY(client.get("/api/trash", token).json["diagrams"].toArray().isEmpty());
    // After the trash is emptied the count must again match what is stored, and a new diagram then
    // fits.
    QCOMPARE(service.store->storedBytes(service.user).value, summedStoredBytes(m_dir.path(), service.user));
    QCOMPARE(client.postJson("/api/diagrams", { { "title", "Again" } }, token).status, 201);
}

QTEST_GUILESS_MAIN(TestServerHostile)
#include "tst_serverhostile.moc"
