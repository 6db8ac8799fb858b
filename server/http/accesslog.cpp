/*
 * Writes one access line per request to stderr: UTC time with milliseconds, method, route, status,
 * duration to a tenth of a millisecond, and user. An empty route or user is printed as a dash.
 */
#include "accesslog.h"

#include <QDateTime>

#include <cstdio>

namespace lumora {

void writeAccessLine(
    const QString& method, const QString& route, int status, double milliseconds, const QString& userId)
{
    std::fprintf(stderr, "%s %s %s %d %.1fms user=%s\n",
        qPrintable(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)), qPrintable(method),
        route.isEmpty() ? "-" : qPrintable(route), status, milliseconds,
        userId.isEmpty() ? "-" : qPrintable(userId));
}

} // namespace lumora
