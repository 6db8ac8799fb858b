#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A tiny HTTP endpoint on 127.0.0.1 for what the real service cannot show: the exact bytes a
// request puts on the wire, and replies it never sends (a hang, a broken connection, garbage).
class WireStub : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query exactly as sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    enum class Reply { Answer, Hang, CloseMidway };

    // Listens on `address` (127.0.0.1 unless told otherwise) at a port the system picks.
    explicit WireStub(QObject* parent = nullptr, const QHostAddress& address = QHostAddress::LocalHost);
    ~WireStub() override;

    // http://<address>:<port>
    QString url() const;

    // Every later request gets this reply.
    void answer(int status, const QByteArray& body, const QByteArray& contentType = "application/json");
    void setReply(Reply reply) { mode = reply; }
    // The next request only is answered "302 Found" with this Location.
    void redirectOnce(const QByteArray& location) { redirectTo = location; }

    QList<Request> requests;

private:
    void readFrom(QTcpSocket* socket);

    QTcpServer* server;
    Reply mode = Reply::Answer;
    int status = 200;
    QByteArray body = "{}";
    QByteArray contentType = "application/json";
    QByteArray redirectTo;
    QMap<QTcpSocket*, QByteArray> pending;
};
