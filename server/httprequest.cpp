/*
 * Lookups over the request's parsed query, headers and form parts, each done as a linear scan.
 */
#include "httprequest.h"

#include <strings.h>

QString HttpRequest::query(const QString& name) const
{
    for (const auto& item : m_query) {
        // The first item of that name wins; an absent name and an empty value both give an empty
        // string.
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
        // Names match case-insensitively, and repeated fields are joined with ", " in arrival
        // order. hasHeader tells an absent header from an empty one.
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
    for (const FormPart& part : m_formParts) {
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
