/*
 * Turns a draw.io file into diagrams: it is read within the configured unpacked-size bound, a
 * reader failure answers with the reader's own status and detail, and each page goes on as an
 * imported page to the shared creator, which stores them and answers.
 */
#include "drawioroutes.h"

#include "drawioreader.h"
#include "importedpages.h"

Reply importDrawioAsDiagram(Store& store, UsageLimits& limits, const QString& ownerId,
    const QByteArray& drawio, const QString& fileName)
{
    DrawioLimits bounds;
    bounds.maxInflatedBytes = limits.settings().maxUnpackedImportBytes;
    const DrawioReadResult drawing = readDrawio(drawio, bounds);
    if (!drawing.ok())
        return errorReply(drawing.httpStatus(), drawing.detail);
    QList<ImportedPage> pages;
    for (const DrawioPage& page : drawing.pages)
        pages.append({ page.name, page.nodes, page.edges });
    return createImportedDiagrams(
        store, limits, ownerId, importTitle(fileName, QStringLiteral(".drawio")), pages);
}
