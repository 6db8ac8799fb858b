#pragma once

#include <httplib.h>

#include <QString>

// One line per request on stderr: time, method, route, status, duration, user. The route is
// the pattern, not the path, and no header, query or body is written, so no token, password
// or document reaches the log. A request is served on one thread from start to end, which
// is where the pieces of its line are gathered.

void noteRequestStart();
void noteRequestRoute(const QString& route, const QString& userId);
void writeAccessLine(const httplib::Request& request, const httplib::Response& response);
