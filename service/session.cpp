/*
 * Holds the process-wide sign-in state and builds outgoing requests from it. apiBase reads the
 * service address, serviceAddress and addressProblem derive its origin and any refusal, request
 * applies the common header, time-out and redirect rule, and authReq adds the bearer token on top.
 */
#include "session.h"

#include "serviceaddress.h"

#include <QUrl>

QString Session::token;
QString Session::accountEmail;
int Session::transferTimeoutMs = 30000;

QString Session::apiBase()
{
    QString base = qEnvironmentVariableIsSet("LUMORAOFFICE_API") ? qEnvironmentVariable("LUMORAOFFICE_API")
                                                                 : QStringLiteral(LUMORA_DEFAULT_API);
    // Only one slash is removed, so a base ending in "//" keeps one.
    if (base.endsWith('/'))
        base.chop(1);
    return base;
}

QString Session::serviceAddress()
{
    return ServiceAddress::originOf(QUrl(apiBase(), QUrl::TolerantMode));
}

QString Session::addressProblem()
{
    return ServiceAddress::refusalReason(QUrl(apiBase(), QUrl::TolerantMode));
}

QString Session::userAgent()
{
#if defined(Q_OS_WIN)
    const char* system = "Windows";
#elif defined(Q_OS_MACOS)
    const char* system = "macOS";
#else
    const char* system = "Linux";
#endif
    return QStringLiteral("LumoraDraw/%1 (%2)").arg(QStringLiteral(LUMORA_VERSION), QLatin1String(system));
}

QNetworkRequest Session::request(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

QNetworkRequest Session::authReq(const QUrl& url)
{
    QNetworkRequest built = request(url);
    const QString address = serviceAddress();
    // All three must hold: a token, a usable service address, and the URL's origin equal to the
    // service's. A URL on another host or port therefore goes out without the token.
    if (!token.isEmpty() && addressProblem().isEmpty() && ServiceAddress::originOf(url) == address)
        built.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    return built;
}
