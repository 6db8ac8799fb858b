/*
 * Gathers one access line per request in a record kept per thread. noteRequestStart stamps the
 * time, noteRequestRoute adds the matched pattern and the user, and writeAccessLine prints the
 * line and clears the record for that thread's next request.
 */
#include "accesslog.h"

#include <QDateTime>

#include <chrono>
#include <cstdio>

namespace {

struct PendingLine {
    std::chrono::steady_clock::time_point start;
    bool started = false;
    QString route;
    QString userId;
};

thread_local PendingLine pending;

} // namespace

void noteRequestStart()
{
    // Also clears any route and user left from before.
    pending = PendingLine { std::chrono::steady_clock::now(), true, {}, {} };
}

void noteRequestRoute(const QString& route, const QString& userId)
{
    pending.route = route;
    pending.userId = userId;
}

void writeAccessLine(const httplib::Request& request, const httplib::Response& response)
{
    // Without a prior noteRequestStart, the duration is logged as 0.0ms.
    const double ms = pending.started
        ? std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pending.start).count()
        : 0.0;
    // Requests no route matched are logged as "-": their paths are whatever a client sent.
    std::fprintf(stderr, "%s %s %s %d %.1fms user=%s\n",
        qPrintable(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)), request.method.c_str(),
        pending.route.isEmpty() ? "-" : qPrintable(pending.route), response.status, ms,
        pending.userId.isEmpty() ? "-" : qPrintable(pending.userId));
    // Cleared so that a later request on this thread never inherits this route or user.
    pending = PendingLine {};
}
