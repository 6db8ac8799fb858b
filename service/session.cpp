#include "session.h"

#include <QUrl>

QString Session::token;
int Session::transferTimeoutMs = 30000;

QString Session::apiBase()
{
    QString base = qEnvironmentVariableIsSet("LUMORAOFFICE_API") ? qEnvironmentVariable("LUMORAOFFICE_API")
                                                                 : QStringLiteral(LUMORA_DEFAULT_API);
    if (base.endsWith('/'))
        base.chop(1);
    return base;
}

QNetworkRequest Session::authReq(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    return request;
}
