#include "request.h"

#include "session.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace {

// Status and body of a finished reply. Qt's HTTP reader can finish a reply whose connection
// closed before the body that Content-Length promised had arrived, without setting an error
// (it depends on the order in which the data and the close reach it), so a short body is
// checked here. When Qt inflates a compressed body it drops Content-Length, so the header, when
// present, always counts the bytes readAll() delivers.
ApiResult<QByteArray> readFinished(QNetworkReply* reply)
{
    ApiResult<QByteArray> result;
    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A reply aborted by the time-out is closed and has nothing to read.
    if (reply->isOpen())
        result.value = reply->readAll();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const bool whole = !length.isValid() || result.value.size() >= length.toLongLong();
    result.ok = reply->error() == QNetworkReply::NoError && whole && result.httpStatus > 0
        && result.httpStatus < 400;
    return result;
}

} // namespace

ApiResult<QByteArray> waitForReply(QNetworkReply* reply)
{
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const ApiResult<QByteArray> result = readFinished(reply);
    reply->deleteLater();
    return result;
}

ApiResult<QByteArray> doRequest(
    const QByteArray& method, const QString& url, const QByteArray& body, bool json)
{
    QNetworkAccessManager manager;
    QNetworkRequest request = Session::authReq(QUrl(url, QUrl::TolerantMode));
    if (json)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    QNetworkReply* reply = nullptr;
    if (method == "PUT")
        reply = manager.put(request, body);
    else if (method == "POST")
        reply = manager.post(request, body);
    else if (method == "DELETE")
        reply = manager.deleteResource(request);
    else
        reply = manager.get(request);
    return waitForReply(reply);
}

QString pathSegment(const QString& id)
{
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        return {};
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

void requestObjectAsync(
    QObject* owner, const QByteArray& verb, const QString& path, std::function<void(const QJsonObject&)> done)
{
    auto* manager = new QNetworkAccessManager(owner);
    const QNetworkRequest request = Session::authReq(QUrl(Session::apiBase() + path, QUrl::TolerantMode));
    QNetworkReply* reply = verb == "POST" ? manager->post(request, QByteArray()) : manager->get(request);
    QObject::connect(reply, &QNetworkReply::finished, owner, [reply, manager, done = std::move(done)] {
        const ApiResult<QByteArray> result = readFinished(reply);
        reply->deleteLater();
        manager->deleteLater();
        done(result.ok ? QJsonDocument::fromJson(result.value).object() : QJsonObject());
    });
}
