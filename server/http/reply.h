#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lumora {

// A reply body too large to hold at once. The connection asks for the next piece each time
// the socket has taken the one before, on a worker thread (a piece may come from storage),
// and never holds more than one piece.
class StreamedBody {
public:
    virtual ~StreamedBody() = default;
    // Bytes of all pieces together, sent as the Content-Length.
    virtual qint64 size() const = 0;
    // The next piece; false when it cannot be had. The connection then ends short of size,
    // which the client sees as a failed download.
    virtual bool readNext(QByteArray* piece) = 0;
};

// What a route hands back: the status, the body and its type, plus any extra headers.
struct Reply {
    int status = 200;
    QByteArray body;
    std::shared_ptr<StreamedBody> streamedBody; // when set, sent instead of body
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    // The user a route signed in by itself (the account page's session cookie), for the
    // access log; routes the router signs in leave it empty.
    QString userId;
};

Reply jsonReply(int status, const QJsonObject& object);
// Every failure carries one sentence the user can read under "detail".
Reply errorReply(int status, const QString& detail);
Reply emptyReply(int status);

} // namespace lumora
