/*
 * Serves canned HTTP replies on a local TCP port and records each complete request it reads. The
 * constructor accepts connections and routes each socket's readyRead to readFrom. readFrom buffers
 * bytes per socket in pending until the head and the Content-Length body have arrived, then
 * appends the parsed request to requests. It then replies according to mode, a one-shot redirect,
 * or the status, body and content type set through answer. Every reply except a hang closes the
 * connection after writing.
 */
#include "wirestub.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

WireStub::WireStub(QObject* parent, const QHostAddress& address)
    : QObject(parent)
    , server(new QTcpServer(this))
{
    // Port 0 lets the system choose a free port; url() reads back whichever one was bound.
    server->listen(address, 0);
    connect(server, &QTcpServer::newConnection, this, [this] {
        // Loops because one newConnection signal can stand for several queued connections.
        // Parenting each socket to the stub ties any socket still open to the stub's lifetime.
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

WireStub::~WireStub() = default;

QString WireStub::url() const
{
    return QString("http://%1:%2").arg(server->serverAddress().toString()).arg(server->serverPort());
}

void WireStub::answer(int replyStatus, const QByteArray& replyBody, const QByteArray& replyType)
{
    mode = Reply::Answer;
    status = replyStatus;
    body = replyBody;
    contentType = replyType;
}

void WireStub::readFrom(QTcpSocket* socket)
{
    // operator[] creates an empty buffer on a socket's first read, so partial reads accumulate
    // across readyRead calls until the request is complete.
    QByteArray& data = pending[socket];
    data += socket->readAll();
    // Nothing is parsed until the blank line that ends the head has arrived; the next readyRead
    // retries on the grown buffer.
    const int headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;

    Request request;
    // Splitting on '\n' leaves a '\r' at the end of each line, which trimmed() removes.
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(
                lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    // A missing content-length counts as an empty body. For example, with headEnd 40 and length 5,
    // the request is complete once the buffer holds 49 bytes.
    const int length = request.headers.value("content-length", "0").toInt();
    if (data.size() < headEnd + 4 + length)
        return;
    request.body = data.mid(headEnd + 4, length);
    pending.remove(socket);
    requests += request;

    switch (mode) {
    // The request is still recorded, but nothing is written, so the client waits with the
    // connection open.
    case Reply::Hang:
        return;
    case Reply::CloseMidway:
        // The head promises 100 body bytes but only six are sent before the connection closes, so
        // the client sees a cut-off reply.
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"id\":");
        socket->disconnectFromHost();
        return;
    case Reply::Answer:
        break;
    }
    // A pending redirect takes precedence over the configured answer. Clearing it means only one
    // request gets the 302.
    if (!redirectTo.isEmpty()) {
        socket->write("HTTP/1.1 302 Found\r\nConnection: close\r\nContent-Length: 0\r\nLocation: "
            + redirectTo + "\r\n\r\n");
        redirectTo.clear();
        socket->disconnectFromHost();
        return;
    }
    // The reason phrase is the word "Status" whatever the code is; only the number varies.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status)
        + " Status\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    socket->write(head + "\r\n" + body);
    socket->disconnectFromHost();
}
