#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumora {

// One part of a multipart/form-data body.
struct FormPart {
    QString name;
    QString fileName;
    QByteArray content;
};

// A request as the routes see it, whatever HTTP library read it off the wire. The HTTP
// layer fills it; routes only read it.
class HttpRequest {
public:
    const QString& method() const { return m_method; }
    // The path without the query, percent-decoded.
    const QString& path() const { return m_path; }
    // The first value of a query parameter, decoded; empty when absent.
    QString query(const QString& name) const;
    // A header's value, the name matched without regard to case; repeated fields are
    // joined with ", ". Empty when absent.
    QString header(const char* name) const;
    bool hasHeader(const char* name) const;
    const QByteArray& body() const { return m_body; }
    // The address of the connection's other end.
    const QString& peerAddress() const { return m_peerAddress; }
    // The address of the client itself: the peer's, or, for a request from a trusted
    // reverse proxy, the one that proxy forwarded.
    const QString& clientAddress() const { return m_clientAddress; }
    // The multipart/form-data part of that name; null when the body has none.
    const FormPart* formPart(const QString& name) const;

    void setMethod(const QString& method) { m_method = method; }
    // The request target: the path, then the query, whose parameters are decoded.
    void setTarget(const QByteArray& target);
    void addHeader(std::string name, std::string value) { m_headers.emplace_back(name, value); }
    void setBody(QByteArray body) { m_body = std::move(body); }
    void setAddresses(const QString& peer, const QString& client);

private:
    QString m_method;
    QString m_path;
    QList<QPair<QString, QString>> m_query;
    std::vector<std::pair<std::string, std::string>> m_headers;
    QByteArray m_body;
    QString m_peerAddress;
    QString m_clientAddress;
    // Read on first use: only an upload route looks for parts.
    mutable std::optional<QList<FormPart>> m_formParts;
};

} // namespace lumora
