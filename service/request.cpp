#include "request.h"

#include "serviceaddress.h"
#include "session.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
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
    result.etag = reply->rawHeader("ETag");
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

bool mayContact(const QUrl& url)
{
    return ServiceAddress::refusalReason(url).isEmpty();
}

ApiResult<QByteArray> sendSignedIn(
    const QUrl& url, const std::function<QNetworkReply*(const QNetworkRequest&)>& send)
{
    if (!mayContact(url))
        return {};
    const QNetworkRequest first = Session::authReq(url);
    ApiResult<QByteArray> result = waitForReply(send(first));
    // One dialog at a time: requests that fail while it is open keep their 401.
    static bool renewing = false;
    if (result.httpStatus != 401 || !first.hasRawHeader("Authorization") || !Session::renewSignIn || renewing)
        return result;
    renewing = true;
    const bool renewed = Session::renewSignIn();
    renewing = false;
    return renewed ? waitForReply(send(Session::authReq(url))) : result;
}

ApiResult<QByteArray> doRequest(const QByteArray& method, const QString& url, const QByteArray& body,
    bool json, const ExtraHeaders& headers)
{
    QNetworkAccessManager manager;
    return sendSignedIn(QUrl(url, QUrl::TolerantMode), [&](QNetworkRequest request) {
        if (json)
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        if (method == "PUT")
            return manager.put(request, body);
        if (method == "POST")
            return manager.post(request, body);
        if (method == "DELETE")
            return manager.deleteResource(request);
        return manager.get(request);
    });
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
    const QUrl url(Session::apiBase() + path, QUrl::TolerantMode);
    if (!mayContact(url)) {
        QTimer::singleShot(0, owner, [done = std::move(done)] { done(QJsonObject()); });
        return;
    }
    auto* manager = new QNetworkAccessManager(owner);
    const QNetworkRequest request = Session::authReq(url);
    QNetworkReply* reply = verb == "POST" ? manager->post(request, QByteArray()) : manager->get(request);
    QObject::connect(reply, &QNetworkReply::finished, owner, [reply, manager, done = std::move(done)] {
        const ApiResult<QByteArray> result = readFinished(reply);
        reply->deleteLater();
        manager->deleteLater();
        done(result.ok ? QJsonDocument::fromJson(result.value).object() : QJsonObject());
    });
}
