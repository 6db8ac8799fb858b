#pragma once

#include <QString>

class QUrl;

// Which service a URL belongs to, and whether LumoraDraw may talk to it at all.
namespace ServiceAddress {

// "scheme://host:port" with the scheme's default port filled in: the unit a sign-in belongs to.
// Empty for a URL without scheme or host.
QString originOf(const QUrl& url);

// Why LumoraDraw refuses to use `url` as its service, or empty when it may. Only https:// is
// accepted, and plain http:// for this computer alone (tests, a local service): elsewhere the
// token and every diagram would cross the network unencrypted.
QString refusalReason(const QUrl& url);

} // namespace ServiceAddress
