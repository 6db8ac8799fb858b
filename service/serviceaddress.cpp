/*
 * Decides which service a URL belongs to and whether the program may contact it. originOf reduces
 * a URL to scheme, host and port, and refusalReason returns a user-facing message for rejected
 * addresses, using isThisComputer to allow plain http only for loopback.
 */
#include "serviceaddress.h"

#include <QHostAddress>
#include <QUrl>

namespace {

bool isThisComputer(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // A host that does not parse as an IP address gives a null address. Only the name localhost or
    // a literal loopback IP counts; a hostname that merely resolves to loopback does not.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QString ServiceAddress::originOf(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty() || url.host().isEmpty())
        return {};
    const int defaultPort = scheme == QLatin1String("https") ? 443
        : scheme == QLatin1String("http")                    ? 80
                                                             : -1;
    return QStringLiteral("%1://%2:%3").arg(scheme, url.host(QUrl::FullyEncoded)).arg(url.port(defaultPort));
}

QString ServiceAddress::refusalReason(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const QString shown = url.toString(QUrl::RemoveUserInfo);
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return QStringLiteral("The diagram service address \"%1\" is not a valid https:// address. "
                              "Set LUMORAOFFICE_API to the https:// address of your diagram service.")
            .arg(shown);
    if (scheme == QLatin1String("http") && !isThisComputer(url.host()))
        return QStringLiteral(
            "LumoraDraw won't connect to \"%1\": a plain http:// address would send your "
            "sign-in and diagrams over the network unencrypted. Set LUMORAOFFICE_API to the "
            "https:// address of your diagram service (http:// is accepted only for this "
            "computer, such as http://127.0.0.1).")
            .arg(shown);
    return {};
}
