#include "vsdxroutes.h"

namespace {

Reply notAvailable()
{
    return errorReply(501, QStringLiteral("Visio conversion is not available on this server yet."));
}

} // namespace

Reply exportDiagramAsVsdx(const Diagram&)
{
    return notAvailable();
}

Reply importVsdxAsDiagram(Store&, const QString&, const QByteArray&, const QString&)
{
    return notAvailable();
}
