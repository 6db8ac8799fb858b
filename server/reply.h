#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <string>
#include <utility>
#include <vector>

// What a route hands back: the status, the body and its type, plus any extra headers.
struct Reply {
    int status = 200;
    QByteArray body;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
};

Reply jsonReply(int status, const QJsonObject& object);
// Every failure carries one sentence the user can read under "detail".
Reply errorReply(int status, const QString& detail);
Reply emptyReply(int status);
