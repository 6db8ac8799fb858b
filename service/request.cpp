#include "request.h"

#include "session.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace {

ApiStatus statusOf(const QNetworkReply* reply)
{
    ApiStatus status;
    status.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    status.ok = reply->error() == QNetworkReply::NoError && status.httpStatus > 0 && status.httpStatus < 400;
    return status;
}

} // namespace

ApiResult<QByteArray> waitForReply(QNetworkReply* reply)
{
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    ApiResult<QByteArray> result;
    static_cast<ApiStatus&>(result) = statusOf(reply);
    // A reply aborted by the time-out is closed and has nothing to read.
    if (reply->isOpen())
        result.value = reply->readAll();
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
        const bool ok = statusOf(reply).ok;
        const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
        reply->deleteLater();
        manager->deleteLater();
        done(ok ? QJsonDocument::fromJson(body).object() : QJsonObject());
    });
}
