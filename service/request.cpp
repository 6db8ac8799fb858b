#include "request.h"

#include "serviceaddress.h"
#include "session.h"
#include "signinrenewal.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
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

// True when a request that `sent` carried the token of, and the service refused with 401, may go
// once more: the user has signed in again since it left, or does so now.
bool signedInAgain(
    const ApiResult<QByteArray>& result, const QNetworkRequest& sent, const QUrl& url, RenewalPrompt prompt)
{
    const QByteArray credentials = sent.rawHeader("Authorization");
    if (result.httpStatus != 401 || credentials.isEmpty())
        return false;
    const QByteArray current = Session::authReq(url).rawHeader("Authorization");
    if (current != credentials)
        return !current.isEmpty();
    return SignInRenewal::instance()->renew(prompt);
}

// Sends `request` from `manager` without waiting; `done` gets the finished reply in `owner`'s
// context.
void sendAsync(QNetworkAccessManager* manager, const QByteArray& verb, const QNetworkRequest& request,
    QObject* owner, std::function<void(const ApiResult<QByteArray>&)> done)
{
    QNetworkReply* reply = verb == "POST" ? manager->post(request, QByteArray()) : manager->get(request);
    QObject::connect(reply, &QNetworkReply::finished, owner, [reply, done = std::move(done)] {
        const ApiResult<QByteArray> result = readFinished(reply);
        reply->deleteLater();
        done(result);
    });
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
    const QUrl& url, const std::function<QNetworkReply*(const QNetworkRequest&)>& send, RenewalPrompt prompt)
{
    if (!mayContact(url))
        return {};
    const QNetworkRequest first = Session::authReq(url);
    const ApiResult<QByteArray> result = waitForReply(send(first));
    return signedInAgain(result, first, url, prompt) ? waitForReply(send(Session::authReq(url))) : result;
}

ApiResult<QByteArray> doRequest(const QByteArray& method, const QString& url, const QByteArray& body,
    bool json, const ExtraHeaders& headers, RenewalPrompt prompt)
{
    QNetworkAccessManager manager;
    return sendSignedIn(
        QUrl(url, QUrl::TolerantMode),
        [&](QNetworkRequest request) {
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
        },
        prompt);
}

QString pathSegment(const QString& id)
{
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        return {};
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

void requestObjectAsync(QObject* owner, const QByteArray& verb, const QString& path,
    std::function<void(const QJsonObject&)> done, RenewalPrompt prompt)
{
    const QUrl url(Session::apiBase() + path, QUrl::TolerantMode);
    if (!mayContact(url)) {
        QTimer::singleShot(0, owner, [done = std::move(done)] { done(QJsonObject()); });
        return;
    }
    // Owned by `owner`, which may be gone once the sign-in dialog has closed.
    const QPointer<QNetworkAccessManager> manager = new QNetworkAccessManager(owner);
    const auto deliver = [manager, done = std::move(done)](const ApiResult<QByteArray>& result) {
        manager->deleteLater();
        done(result.ok ? QJsonDocument::fromJson(result.value).object() : QJsonObject());
    };
    const QNetworkRequest first = Session::authReq(url);
    sendAsync(manager, verb, first, owner, [=](const ApiResult<QByteArray>& result) {
        if (!signedInAgain(result, first, url, prompt))
            deliver(result);
        else if (manager)
            sendAsync(manager, verb, Session::authReq(url), owner, deliver);
    });
}
