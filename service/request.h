#pragma once

// The request layer under ApiClient, LoginDialog and the uploads; not for use outside service/.

#include "apiresult.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

class QJsonObject;
class QObject;

class QNetworkReply;
class QNetworkRequest;
class QUrl;

// False for an address LumoraDraw never sends anything to (see ServiceAddress::refusalReason);
// every request to such an address fails at once, with status 0.
bool mayContact(const QUrl& url);

// Header lines a request adds to those every request carries.
using ExtraHeaders = QList<std::pair<QByteArray, QByteArray>>;

// Whether a 401 to a request that carried the token may ask the user to sign in again
// (SignInRenewal).
enum class RenewalPrompt {
    // Unless the user has cancelled the sign-in since it ended: requests the user did not ask
    // for one by one (the save after each edit, the account's details).
    UnlessDeclined,
    // Even then: the user has just asked for something that needs the service.
    Always,
    // Never: the 401 is the answer (signing out).
    Never,
};

// Performs one request synchronously: `method` is "GET", "POST", "PUT" or "DELETE"; `body`
// goes with POST and PUT, typed as JSON when `json`. Returns the reply body with its status.
// A 401 to a request that carried the token means the sign-in has ended: once the user has
// signed in again (SignInRenewal), the request is sent once more with the new token, and a
// second 401 is its answer.
ApiResult<QByteArray> doRequest(const QByteArray& method, const QString& url, const QByteArray& body,
    bool json, const ExtraHeaders& headers = {}, RenewalPrompt prompt = RenewalPrompt::UnlessDeclined);

// Sends what `send` builds from a request prepared by Session::authReq, waits for the reply,
// and once more after a renewed sign-in as doRequest does. `send` may be called twice.
ApiResult<QByteArray> sendSignedIn(const QUrl& url,
    const std::function<QNetworkReply*(const QNetworkRequest&)>& send,
    RenewalPrompt prompt = RenewalPrompt::UnlessDeclined);

// Runs a nested event loop until `reply` has finished, reads it whole and schedules it for
// deletion.
ApiResult<QByteArray> waitForReply(QNetworkReply* reply);

// `id` as one percent-encoded path segment, so no identifier can reach another route. Empty for
// the identifiers that would still name another resource: "", "." and "..".
QString pathSegment(const QString& id);

// Sends one request without waiting, from a network access manager owned by `owner`, and calls
// `done` in `owner`'s context with the reply's JSON object once it has finished: an empty object
// when the request failed or the body is not an object. `verb` is "GET" or "POST" (empty body).
// A 401 renews the sign-in as doRequest does; the request then goes once more.
void requestObjectAsync(QObject* owner, const QByteArray& verb, const QString& path,
    std::function<void(const QJsonObject&)> done, RenewalPrompt prompt = RenewalPrompt::UnlessDeclined);
