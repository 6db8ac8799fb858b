#pragma once

#include <QString>

namespace lumora {

// One line per request on stderr: time, method, route, status, duration, user. The route is
// the pattern, not the path, and no header, query or body is written, so no token, password
// or document reaches the log. An empty route stands for a request no route matched, whose
// path is whatever a client sent; an empty user for a request without a signed-in user.
void writeAccessLine(
    const QString& method, const QString& route, int status, double milliseconds, const QString& userId);

} // namespace lumora
