#include "request.h"

#include "serviceaddress.h"
#include "session.h"
#include "signinrenewal.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>
#include <atomic>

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

std::atomic<int> underWay { 0 };

} // namespace

int requestsUnderWay()
{
    return underWay;
}

ApiResult<QByteArray> takeReply(QNetworkReply* reply)
{
    const ApiResult<QByteArray> result = readFinished(reply);
    reply->deleteLater();
    return result;
}

bool mayContact(const QUrl& url)
{
    return ServiceAddress::refusalReason(url).isEmpty();
}

void whenSignedInAgain(const ApiStatus& status, const QNetworkRequest& sent, RenewalPrompt prompt,
    QObject* context, std::function<void(bool)> again)
{
    const QByteArray credentials = sent.rawHeader("Authorization");
    if (status.httpStatus != 401 || credentials.isEmpty()) {
        again(false);
        return;
    }
    const QByteArray current = Session::authReq(sent.url()).rawHeader("Authorization");
    if (current != credentials) {
        // Someone signed in (or out) while this request was under way.
        again(!current.isEmpty());
        return;
    }
    SignInRenewal::instance()->renew(prompt, context, std::move(again));
}

ApiCall<QByteArray> sendSignedIn(const QUrl& url, SendRequest send, RenewalPrompt prompt)
{
    if (!mayContact(url))
        return ApiCall<QByteArray>::finishedWith();
    ApiCall<QByteArray> call;
    ++underWay;
    const auto finish = [call](const ApiResult<QByteArray>& result) {
        call.finish(result);
        --underWay;
    };
    // One manager for the request and its second try, gone with the request.
    auto* manager = new QNetworkAccessManager;
    const QNetworkRequest first = Session::authReq(url);
    QNetworkReply* reply = send(*manager, first);
    QObject::connect(reply, &QNetworkReply::finished, manager, [=] {
        const ApiResult<QByteArray> result = takeReply(reply);
        whenSignedInAgain(result, first, prompt, manager, [=](bool again) {
            if (!again) {
                manager->deleteLater();
                finish(result);
                return;
            }
            QNetworkReply* second = send(*manager, Session::authReq(url));
            QObject::connect(second, &QNetworkReply::finished, manager, [=] {
                manager->deleteLater();
                finish(takeReply(second));
            });
        });
    });
    return call;
}

ApiCall<QByteArray> sendRequest(const QByteArray& method, const QString& url, const QByteArray& body,
    bool json, const ExtraHeaders& headers, RenewalPrompt prompt)
{
    return sendSignedIn(
        QUrl(url, QUrl::TolerantMode),
        [=](QNetworkAccessManager& manager, QNetworkRequest request) {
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

ApiCall<QJsonObject> requestObject(const QByteArray& verb, const QString& path, RenewalPrompt prompt)
{
    return sendRequest(verb, Session::apiBase() + path, QByteArray(), false, {}, prompt)
        .map<QJsonObject>([](const ApiResult<QByteArray>& reply) {
            ApiResult<QJsonObject> result;
            static_cast<ApiStatus&>(result) = reply;
            if (reply.ok)
                result.value = QJsonDocument::fromJson(reply.value).object();
            return result;
        });
}
