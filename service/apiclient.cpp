/*
 * Turns each service operation into one request and returns an ApiCall that later reports the
 * decoded result. Requests go out through sendRequest or sendSignedIn to Session::apiBase() plus a
 * path. parsed() then maps the raw bytes to a JSON object, and memberArray() picks one array out
 * of that object. Both work through ApiCall::map and withValue, so the status, HTTP code and ETag
 * pass through unchanged. Operations on one diagram first turn its id into a path segment. An
 * empty segment gives an already finished call with a default result (ok false, httpStatus 0), and
 * no request is sent.
 */
#include "apiclient.h"

#include "request.h"
#include "session.h"

#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace {

// Casting to ApiStatus& copies only the status part (httpStatus, ok, etag). This is how a
// QByteArray reply's status moves into a result of another value type.
template<typename T> ApiResult<T> withValue(const ApiStatus& status, T value)
{
    ApiResult<T> result;
    static_cast<ApiStatus&>(result) = status;
    result.value = std::move(value);
    return result;
}

QJsonObject parseObject(const QByteArray& body)
{
    // A body that is not JSON, or that is a JSON array, gives an empty object. Callers learn of
    // failure only from ok and httpStatus.
    return QJsonDocument::fromJson(body).object();
}

ApiCall<QJsonObject> parsed(const ApiCall<QByteArray>& call)
{
    return call.map<QJsonObject>(
        [](const ApiResult<QByteArray>& reply) { return withValue(reply, parseObject(reply.value)); });
}

ApiCall<QJsonArray> memberArray(const ApiCall<QJsonObject>& call, const QString& member)
{
    return call.map<QJsonArray>([member](const ApiResult<QJsonObject>& reply) {
        // A missing member, or one that is not an array, gives an empty array.
        return withValue(reply, reply.value.value(member).toArray());
    });
}

// A multipart filename goes inside a quoted header parameter: a quotation mark or line break
// in a local file name would end the header early, so they are encoded the way browsers do.
QString quotedFileName(QString name)
{
    // For example, the name a"b.vsdx is sent as a%22b.vsdx.
    return name.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
}

QByteArray jsonBody(const QJsonObject& body)
{
    return QJsonDocument(body).toJson(QJsonDocument::Indented);
}

// `payload` is JSON unless it is null.
ApiCall<QJsonObject> requestWithPayload(const char* method, const QString& path, const QByteArray& payload,
    const ExtraHeaders& headers, RenewalPrompt prompt = RenewalPrompt::UnlessDeclined)
{
    // The flag tells sendRequest whether a JSON body goes with the request. A null payload, which
    // requestJson makes from a null body, is sent with the flag false.
    return parsed(
        sendRequest(method, Session::apiBase() + path, payload, !payload.isNull(), headers, prompt));
}

ApiCall<QJsonObject> requestJson(const char* method, const QString& path, const QJsonObject* body,
    const ExtraHeaders& headers, RenewalPrompt prompt = RenewalPrompt::UnlessDeclined)
{
    return requestWithPayload(method, path, body ? jsonBody(*body) : QByteArray(), headers, prompt);
}

ExtraHeaders ifMatch(qint64 revision)
{
    // Revision 42 gives If-Match: "42". This is the same quoted form that revisionOf reads back
    // from an ETag.
    return { { QByteArrayLiteral("If-Match"), '"' + QByteArray::number(revision) + '"' } };
}

// One multipart part "file" of partType, as the import routes take it.
ApiCall<QJsonObject> uploadFile(
    const QString& path, const QByteArray& partType, const QByteArray& data, const QString& fileName)
{
    return parsed(sendSignedIn(QUrl(Session::apiBase() + path, QUrl::TolerantMode),
        [=](QNetworkAccessManager& manager, const QNetworkRequest& request) {
            // The multipart is given the reply as parent after post. It therefore lives as long as
            // the reply that streams from it and is deleted with it.
            auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentTypeHeader, partType);
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(quotedFileName(fileName)));
            part.setBody(data);
            multipart->append(part);
            QNetworkReply* reply = manager.post(request, multipart);
            multipart->setParent(reply);
            return reply;
        }));
}

} // namespace

ApiCall<QJsonObject> ApiClient::reqObj(const char* method, const QString& path, const QJsonObject* body) const
{
    return requestJson(method, path, body, {});
}

ApiCall<QJsonObject> ApiClient::me() const
{
    return reqObj("GET", "/api/me", nullptr);
}

ApiCall<QJsonObject> ApiClient::logout() const
{
    // A sign-in that has already ended is no reason to ask for one on the way out.
    return requestJson("POST", "/api/auth/logout", nullptr, {}, RenewalPrompt::Never);
}

ApiCall<QJsonArray> ApiClient::listDiagrams() const
{
    return memberArray(reqObj("GET", "/api/diagrams", nullptr), "diagrams");
}

ApiCall<QJsonObject> ApiClient::createDiagram(const QString& title) const
{
    const QJsonObject body { { "title", title } };
    return reqObj("POST", "/api/diagrams", &body);
}

ApiCall<QJsonObject> ApiClient::getDiagram(const QString& id) const
{
    const QString segment = pathSegment(id);
    // An empty segment means the id cannot be sent. The finished call still reaches then() through
    // the event loop.
    if (segment.isEmpty())
        return ApiCall<QJsonObject>::finishedWith();
    return reqObj("GET", "/api/diagrams/" + segment, nullptr);
}

ApiCall<QJsonObject> ApiClient::saveDiagram(const QString& id, const QString& title, const QJsonArray& nodes,
    const QJsonArray& edges, qint64 baseRevision) const
{
    return saveDiagramBody(id, saveBody(title, nodes, edges), baseRevision);
}

ApiCall<QJsonObject> ApiClient::saveDiagramBody(
    const QString& id, const QByteArray& body, qint64 baseRevision) const
{
    const QString segment = pathSegment(id);
    if (segment.isEmpty())
        return ApiCall<QJsonObject>::finishedWith();
    // The body arrives already serialized, so it goes through requestWithPayload unchanged. A
    // baseRevision of 0 gives an unconditional save with no If-Match header.
    return requestWithPayload(
        "PUT", "/api/diagrams/" + segment, body, baseRevision > 0 ? ifMatch(baseRevision) : ExtraHeaders());
}

QByteArray ApiClient::saveBody(const QString& title, const QJsonArray& nodes, const QJsonArray& edges)
{
    return jsonBody(QJsonObject { { "title", title }, { "nodes", nodes }, { "edges", edges } });
}

QNetworkRequest ApiClient::saveRequest(const QString& id, qint64 baseRevision)
{
    const QString segment = pathSegment(id);
    const QUrl url(Session::apiBase() + "/api/diagrams/" + segment, QUrl::TolerantMode);
    // A refused id or address returns a default QNetworkRequest. Its empty URL is what sendSave
    // tests for.
    if (segment.isEmpty() || !mayContact(url))
        return {};
    QNetworkRequest request = Session::authReq(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (baseRevision > 0)
        for (const auto& [name, value] : ifMatch(baseRevision))
            request.setRawHeader(name, value);
    return request;
}

ApiCall<QJsonObject> ApiClient::sendSave(
    QNetworkAccessManager& manager, const QNetworkRequest& request, const QByteArray& body)
{
    if (request.url().isEmpty())
        return ApiCall<QJsonObject>::finishedWith();
    ApiCall<QByteArray> call;
    QNetworkReply* reply = manager.put(request, body);
    // The manager is the connection's context, so the lambda runs in the manager's thread and
    // never runs if the manager is destroyed first. takeReply turns the finished reply into the
    // raw result.
    QObject::connect(
        reply, &QNetworkReply::finished, &manager, [call, reply] { call.finish(takeReply(reply)); });
    return parsed(call);
}

ApiCall<QJsonArray> ApiClient::revisions(const QString& id, qint64 before, int limit) const
{
    const QString segment = pathSegment(id);
    if (segment.isEmpty())
        return ApiCall<QJsonArray>::finishedWith();
    QString query = QStringLiteral("?limit=%1").arg(limit);
    // With limit 20, before 0 gives "?limit=20" and before 57 gives "?before=57&limit=20".
    if (before > 0)
        query = QStringLiteral("?before=%1&limit=%2").arg(before).arg(limit);
    // This calls sendRequest directly rather than parsed(), because parsed() would turn a bare
    // array reply into an empty object.
    return sendRequest(
        "GET", Session::apiBase() + "/api/diagrams/" + segment + "/revisions" + query, {}, false)
        .map<QJsonArray>([](const ApiResult<QByteArray>& reply) {
            // The list may come bare or as the "revisions" member of an object.
            const QJsonDocument document = QJsonDocument::fromJson(reply.value);
            return withValue(reply,
                document.isArray() ? document.array() : document.object().value("revisions").toArray());
        });
}

ApiCall<QJsonObject> ApiClient::revision(const QString& id, qint64 revision) const
{
    const QString segment = pathSegment(id);
    if (segment.isEmpty())
        return ApiCall<QJsonObject>::finishedWith();
    return reqObj("GET", QStringLiteral("/api/diagrams/%1/revisions/%2").arg(segment).arg(revision), nullptr);
}

ApiCall<QJsonObject> ApiClient::restoreRevision(const QString& id, qint64 revision, qint64 baseRevision) const
{
    const QString segment = pathSegment(id);
    if (segment.isEmpty())
        return ApiCall<QJsonObject>::finishedWith();
    // The restore is a POST with no body. If-Match is sent only when baseRevision is above 0, so 0
    // restores whatever the current revision is.
    return requestJson("POST",
        QStringLiteral("/api/diagrams/%1/revisions/%2/restore").arg(segment).arg(revision), nullptr,
        baseRevision > 0 ? ifMatch(baseRevision) : ExtraHeaders());
}

qint64 ApiClient::revisionOf(const ApiResult<QJsonObject>& reply)
{
    const QJsonValue member = reply.value.value("revision");
    // A numeric "revision" member takes precedence over the ETag, and its fractional part, if any,
    // is dropped.
    if (member.isDouble())
        return qint64(member.toDouble());
    QByteArray tag = reply.etag;
    // A weak tag such as W/"17" is first stripped to "17".
    if (tag.startsWith("W/"))
        tag.remove(0, 2);
    bool number = false;
    // The tag must be longer than two characters and quoted: "17" gives 17, while "" or an
    // unquoted 17 gives 0.
    const qint64 fromTag = tag.size() > 2 && tag.startsWith('"') && tag.endsWith('"')
        ? tag.mid(1, tag.size() - 2).toLongLong(&number)
        : 0;
    // A quoted text that is not a number, such as "abc", also gives 0.
    return number ? fromTag : 0;
}

ApiCall<QJsonObject> ApiClient::deleteDiagram(const QString& id) const
{
    const QString segment = pathSegment(id);
    if (segment.isEmpty())
        return ApiCall<QJsonObject>::finishedWith();
    return reqObj("DELETE", "/api/diagrams/" + segment, nullptr);
}

ApiCall<QJsonArray> ApiClient::driveFiles() const
{
    // The reply object's "files" member becomes the call's value.
    return memberArray(reqObj("GET", "/api/diagrams/drive/files", nullptr), "files");
}

ApiCall<QJsonObject> ApiClient::driveSave(const QString& id) const
{
    const QString segment = pathSegment(id);
    if (segment.isEmpty())
        return ApiCall<QJsonObject>::finishedWith();
    return reqObj("POST", "/api/diagrams/drive/save/" + segment, nullptr);
}

ApiCall<QJsonObject> ApiClient::driveImport(const QString& fileId) const
{
    const QJsonObject body { { "file_id", fileId } };
    return reqObj("POST", "/api/diagrams/drive/import", &body);
}

ApiCall<QByteArray> ApiClient::exportVsdx(const QString& id) const
{
    const QString segment = pathSegment(id);
    if (segment.isEmpty())
        return ApiCall<QByteArray>::finishedWith();
    // The reply is left unparsed because a successful body is the binary .vsdx file. An error
    // reply's body also arrives here as raw bytes.
    return sendRequest("GET", Session::apiBase() + "/api/diagrams/" + segment + "/export.vsdx", {}, false);
}

ApiCall<QJsonObject> ApiClient::importVsdx(const QByteArray& data, const QString& fileName) const
{
    // Each import route differs only in its path and the part's Content-Type, here the Visio
    // drawing type.
    return uploadFile("/api/diagrams/import/vsdx", "application/vnd.ms-visio.drawing", data, fileName);
}

ApiCall<QJsonObject> ApiClient::importDrawio(const QByteArray& data, const QString& fileName) const
{
    // This is the draw.io counterpart, sent with the mxfile part type.
    return uploadFile("/api/diagrams/import/drawio", "application/vnd.jgraph.mxfile", data, fileName);
}
