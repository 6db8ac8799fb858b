#pragma once

// The request layer under ApiClient, LoginDialog and the uploads; not for use outside service/.

#include "apicall.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

class QJsonObject;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QObject;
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

// Builds and sends a request from what Session::authReq prepared; may be called twice.
using SendRequest
    = std::function<QNetworkReply*(QNetworkAccessManager& manager, const QNetworkRequest& request)>;

// Sends one request and returns at once: `method` is "GET", "POST", "PUT" or "DELETE"; `body`
// goes with POST and PUT, typed as JSON when `json`. The call's result is the reply body with
// its status. A 401 to a request that carried the token means the sign-in has ended: once the
// user has signed in again (SignInRenewal), the request goes once more with the new token, and
// a second 401 is its answer. Works in any thread that runs an event loop.
ApiCall<QByteArray> sendRequest(const QByteArray& method, const QString& url, const QByteArray& body,
    bool json, const ExtraHeaders& headers = {}, RenewalPrompt prompt = RenewalPrompt::UnlessDeclined);

// Sends what `send` builds, and once more after a renewed sign-in as sendRequest does.
ApiCall<QByteArray> sendSignedIn(
    const QUrl& url, SendRequest send, RenewalPrompt prompt = RenewalPrompt::UnlessDeclined);

// How many requests sent by sendSignedIn have not finished yet, counting what their callers did
// with the reply (the window's tests wait until none is left).
int requestsUnderWay();

// Status and body of a finished reply, which it schedules for deletion.
ApiResult<QByteArray> takeReply(QNetworkReply* reply);

// For a request that carried `sent`'s token and met 401: calls `again(true)` in `context` once
// it may go once more (the user has signed in again since it left, or does so now), else
// `again(false)`.
void whenSignedInAgain(const ApiStatus& status, const QNetworkRequest& sent, RenewalPrompt prompt,
    QObject* context, std::function<void(bool)> again);

// `id` as one percent-encoded path segment, so no identifier can reach another route. Empty for
// the identifiers that would still name another resource: "", "." and "..".
QString pathSegment(const QString& id);

// GET or POST (empty body) to base address + `path`: the reply's JSON object, empty when the
// request failed or the body is not an object.
ApiCall<QJsonObject> requestObject(
    const QByteArray& verb, const QString& path, RenewalPrompt prompt = RenewalPrompt::UnlessDeclined);
