#pragma once

// The request layer under ApiClient, LoginDialog and the uploads; not for use outside service/.

#include "apiresult.h"

#include <QByteArray>
#include <QString>
#include <functional>

class QJsonObject;
class QObject;

class QNetworkReply;

// Performs one request synchronously: `method` is "GET", "POST", "PUT" or "DELETE"; `body`
// goes with POST and PUT, typed as JSON when `json`. Returns the reply body with its status.
ApiResult<QByteArray> doRequest(
    const QByteArray& method, const QString& url, const QByteArray& body, bool json);

// Runs a nested event loop until `reply` has finished, reads it whole and schedules it for
// deletion.
ApiResult<QByteArray> waitForReply(QNetworkReply* reply);

// `id` as one percent-encoded path segment, so no identifier can reach another route. Empty for
// the identifiers that would still name another resource: "", "." and "..".
QString pathSegment(const QString& id);

// Sends one request without waiting, from a network access manager owned by `owner`, and calls
// `done` in `owner`'s context with the reply's JSON object once it has finished: an empty object
// when the request failed or the body is not an object. `verb` is "GET" or "POST" (empty body).
void requestObjectAsync(QObject* owner, const QByteArray& verb, const QString& path,
    std::function<void(const QJsonObject&)> done);
