/*
 * Fills and answers queries on the request the routes see. setTarget splits the path from the
 * query and decodes both. Header lookups match names without regard to case. Form parts are parsed
 * from the body on the first lookup and cached.
 */
#include "httprequest.h"

#include "multipartform.h"

#include <QUrlQuery>

#include <strings.h>

namespace lumora {

void HttpRequest::setTarget(const QByteArray& target)
{
    const qsizetype question = target.indexOf('?');
    // Only the path part is percent-decoded here; for example, /a%20b?x=1 gives the path /a b.
    m_path = QUrl::fromPercentEncoding(question < 0 ? target : target.first(question));
    m_query.clear();
    if (question < 0)
        return;
    // A form-encoded query writes a space as "+".
    QByteArray query = target.mid(question + 1);
    // Turning + into %20 before QUrlQuery decodes makes a+b read as a b. A literal plus sent as
    // %2B stays a plus.
    query.replace('+', "%20");
    for (const auto& item : QUrlQuery(QString::fromUtf8(query)).queryItems(QUrl::FullyDecoded))
        m_query.append(item);
}

QString HttpRequest::query(const QString& name) const
{
    for (const auto& item : m_query) {
        // The first match wins, so ?x=1&x=2 gives 1.
        if (item.first == name)
            return item.second;
    }
    return {};
}

QString HttpRequest::header(const char* name) const
{
    std::string joined;
    bool found = false;
    for (const auto& field : m_headers) {
        if (strcasecmp(field.first.c_str(), name) != 0)
            continue;
        if (found)
            joined += ", ";
        joined += field.second;
        found = true;
    }
    return QString::fromStdString(joined);
}

bool HttpRequest::hasHeader(const char* name) const
{
    for (const auto& field : m_headers) {
        if (strcasecmp(field.first.c_str(), name) == 0)
            return true;
    }
    return false;
}

const FormPart* HttpRequest::formPart(const QString& name) const
{
    // Parsed once from the Content-Type boundary and body. Later calls reuse the list, which is
    // why the member is mutable.
    if (!m_formParts)
        m_formParts = parseFormData(header("Content-Type"), m_body);
    for (const FormPart& part : *m_formParts) {
        if (part.name == name)
            return &part;
    }
    return nullptr;
}

void HttpRequest::setAddresses(const QString& peer, const QString& client)
{
    m_peerAddress = peer;
    m_clientAddress = client;
}

} // namespace lumora
