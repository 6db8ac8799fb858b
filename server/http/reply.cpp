/*
 * Builds the common reply shapes: compact JSON typed application/json, a JSON error whose only
 * field is detail, and a bare status with no body.
 */
#include "reply.h"

#include <QJsonDocument>

namespace lumora {

Reply jsonReply(int status, const QJsonObject& object)
{
    Reply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    reply.contentType = "application/json";
    return reply;
}

Reply errorReply(int status, const QString& detail)
{
    return jsonReply(status, QJsonObject { { "detail", detail } });
}

Reply emptyReply(int status)
{
    Reply reply;
    reply.status = status;
    return reply;
}

} // namespace lumora
