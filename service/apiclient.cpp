#include "apiclient.h"

#include "request.h"
#include "session.h"

#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace {

template<typename T> ApiResult<T> withValue(const ApiStatus& status, T value)
{
    ApiResult<T> result;
    static_cast<ApiStatus&>(result) = status;
    result.value = std::move(value);
    return result;
}

QJsonObject parseObject(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

ApiResult<QJsonArray> memberArray(const ApiResult<QJsonObject>& reply, const QString& member)
{
    return withValue(reply, reply.value.value(member).toArray());
}

// A multipart filename goes inside a quoted header parameter: a quotation mark or line break
// in a local file name would end the header early, so they are encoded the way browsers do.
QString quotedFileName(QString name)
{
    return name.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
}

} // namespace

ApiResult<QJsonObject> ApiClient::reqObj(
    const char* method, const QString& path, const QJsonObject* body) const
{
    const QByteArray payload = body ? QJsonDocument(*body).toJson(QJsonDocument::Indented) : QByteArray();
    const ApiResult<QByteArray> reply
        = doRequest(method, Session::apiBase() + path, payload, body != nullptr);
    return withValue(reply, parseObject(reply.value));
}

ApiResult<QJsonObject> ApiClient::me() const
{
    return reqObj("GET", "/api/me", nullptr);
}

ApiResult<QJsonArray> ApiClient::listDiagrams() const
{
    return memberArray(reqObj("GET", "/api/diagrams", nullptr), "diagrams");
}

ApiResult<QJsonObject> ApiClient::createDiagram(const QString& title) const
{
    const QJsonObject body { { "title", title } };
    return reqObj("POST", "/api/diagrams", &body);
}

ApiResult<QJsonObject> ApiClient::getDiagram(const QString& id) const
{
    const QString segment = pathSegment(id);
    if (segment.isEmpty())
        return {};
    return reqObj("GET", "/api/diagrams/" + segment, nullptr);
}

ApiStatus ApiClient::saveDiagram(
    const QString& id, const QString& title, const QJsonArray& nodes, const QJsonArray& edges) const
{
    const QString segment = pathSegment(id);
    if (segment.isEmpty())
        return {};
    const QJsonObject body { { "title", title }, { "nodes", nodes }, { "edges", edges } };
    return reqObj("PUT", "/api/diagrams/" + segment, &body);
}

ApiStatus ApiClient::deleteDiagram(const QString& id) const
{
    const QString segment = pathSegment(id);
    if (segment.isEmpty())
        return {};
    return reqObj("DELETE", "/api/diagrams/" + segment, nullptr);
}

ApiResult<QJsonArray> ApiClient::driveFiles() const
{
    return memberArray(reqObj("GET", "/api/diagrams/drive/files", nullptr), "files");
}

ApiStatus ApiClient::driveSave(const QString& id) const
{
    const QString segment = pathSegment(id);
    if (segment.isEmpty())
        return {};
    return reqObj("POST", "/api/diagrams/drive/save/" + segment, nullptr);
}

ApiResult<QJsonObject> ApiClient::driveImport(const QString& fileId) const
{
    const QJsonObject body { { "file_id", fileId } };
    return reqObj("POST", "/api/diagrams/drive/import", &body);
}

ApiResult<QByteArray> ApiClient::exportVsdx(const QString& id) const
{
    const QString segment = pathSegment(id);
    if (segment.isEmpty())
        return {};
    return doRequest("GET", Session::apiBase() + "/api/diagrams/" + segment + "/export.vsdx", {}, false);
}

ApiResult<QJsonObject> ApiClient::importVsdx(const QByteArray& data, const QString& fileName) const
{
    QNetworkAccessManager manager;
    const QNetworkRequest request
        = Session::authReq(QUrl(Session::apiBase() + "/api/diagrams/import/vsdx", QUrl::TolerantMode));

    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/vnd.ms-visio.drawing"));
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
        QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(quotedFileName(fileName)));
    part.setBody(data);
    multipart->append(part);

    QNetworkReply* reply = manager.post(request, multipart);
    multipart->setParent(reply);
    const ApiResult<QByteArray> result = waitForReply(reply);
    return withValue(result, parseObject(result.value));
}
