#pragma once

#include <QByteArray>

// How a request to the service ended. Every caller must look at `ok` before trusting a value:
// the service's error replies (a JSON object with "detail") arrive as values too.
struct ApiStatus {
    // The reply's HTTP status; 0 when no reply arrived (service unreachable, connection broken,
    // request timed out, or an identifier that cannot be sent).
    int httpStatus = 0;
    // True only when a whole reply arrived with a status below 400.
    bool ok = false;
    // The reply's ETag header as sent (for a diagram, its revision in quotes); empty when none.
    QByteArray etag;
};

template<typename T> struct ApiResult : ApiStatus {
    T value {};
};
