#include "vsdxroutes.h"

#include "importedpages.h"
#include "router.h"
#include "vsdxreader.h"
#include "vsdxwriter.h"

#include <QUrl>

namespace {

// The file name offered for a download: the title, reduced for the plain filename
// parameter to characters that cannot end or break the header, and given in full as
// UTF-8 in filename*.
std::string contentDisposition(const QString& title)
{
    const QString name
        = (title.trimmed().isEmpty() ? QStringLiteral("diagram") : title.trimmed()) + QStringLiteral(".vsdx");
    QString plain;
    for (const QChar c : name)
        plain += (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != '"' && c != '\\' && c != '/')
            ? c
            : QChar('_');
    return QStringLiteral("attachment; filename=\"%1\"; filename*=UTF-8''%2")
        .arg(plain, QString::fromLatin1(QUrl::toPercentEncoding(name)))
        .toStdString();
}

} // namespace

Reply exportDiagramAsVsdx(const Diagram& diagram)
{
    Reply reply;
    reply.body = writeVsdx(diagram.title, diagram.nodes, diagram.edges);
    if (reply.body.isEmpty())
        return errorReply(500, QStringLiteral("The diagram could not be converted to a Visio drawing."));
    reply.contentType = "application/vnd.ms-visio.drawing";
    reply.headers.emplace_back("Content-Disposition", contentDisposition(diagram.title));
    return reply;
}

Reply importVsdxAsDiagram(Store& store, UsageLimits& limits, const QString& ownerId, const QByteArray& vsdx,
    const QString& fileName)
{
    const VsdxReadResult drawing = readVsdx(vsdx);
    if (!drawing.ok())
        return errorReply(drawing.httpStatus(), drawing.detail);
    QList<ImportedPage> pages;
    for (const VsdxPage& page : drawing.pages)
        pages.append({ page.name, page.nodes, page.edges });
    return createImportedDiagrams(
        store, limits, ownerId, importTitle(fileName, QStringLiteral(".vsdx")), pages);
}
