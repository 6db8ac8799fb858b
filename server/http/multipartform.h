#pragma once

#include "httprequest.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace lumora {

// The named parts of a multipart/form-data body, read with GMime: a form is a MIME
// multipart, so boundaries, quoted and RFC 2231 parameters and transfer encodings are
// handled by a library made for them. Empty when contentType is not multipart/form-data
// or the body is not a well-formed multipart.
QList<FormPart> parseFormData(const QString& contentType, const QByteArray& body);

} // namespace lumora
