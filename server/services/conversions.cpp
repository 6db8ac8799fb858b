/*
 * Turns an uploaded Visio or draw.io file into new diagrams, and a stored diagram into a Visio
 * drawing. Each import reads the bytes with its format's reader and maps a failed read onto an
 * ImportResult kind. On success it copies each page's name, nodes and edges into an ImportedPage.
 * The pages go to createImportedDiagrams with a title made from the file name. Only the draw.io
 * reader is given a bound here, taken from the usage limits.
 */
#include "conversions.h"

#include "drawioreader.h"
#include "vsdxreader.h"
#include "vsdxwriter.h"

namespace lumora {

namespace {

ImportResult unreadable(ImportResult::Kind kind, const QString& detail)
{
    // A failed import carries only its kind and the reader's detail; every other field keeps its
    // default.
    ImportResult result;
    result.kind = kind;
    result.detail = detail;
    return result;
}

ImportResult::Kind failureKind(VsdxReadResult::Status status)
{
    // Only NotVisio means the bytes are some other format; every other Visio failure is reported
    // as broken content.
    return status == VsdxReadResult::Status::NotVisio ? ImportResult::Kind::NotThatFormat
                                                      : ImportResult::Kind::BrokenContent;
}

ImportResult::Kind failureKind(DrawioReadResult::Status status)
{
    switch (status) {
    case DrawioReadResult::Status::NotDrawio:
        return ImportResult::Kind::NotThatFormat;
    case DrawioReadResult::Status::TooLarge:
        return ImportResult::Kind::TooLarge;
    // Ok and LabelTooLong are listed so that the switch names every status; like BrokenContent
    // they reach the BrokenContent return below.
    case DrawioReadResult::Status::Ok:
    case DrawioReadResult::Status::BrokenContent:
    case DrawioReadResult::Status::LabelTooLong:
        break;
    }
    return ImportResult::Kind::BrokenContent;
}

} // namespace

ImportResult importVsdx(Store& store, UsageLimits& limits, const QString& ownerId, const QByteArray& vsdx,
    const QString& fileName)
{
    const VsdxReadResult drawing = readVsdx(vsdx);
    if (!drawing.ok())
        return unreadable(failureKind(drawing.status), drawing.detail);
    QList<ImportedPage> pages;
    for (const VsdxPage& page : drawing.pages)
        pages.append({ page.name, page.nodes, page.edges });
    return createImportedDiagrams(
        store, limits, ownerId, importTitle(fileName, QStringLiteral(".vsdx")), pages);
}

ImportResult importDrawio(Store& store, UsageLimits& limits, const QString& ownerId, const QByteArray& drawio,
    const QString& fileName)
{
    DrawioLimits bounds;
    // The most bytes the draw.io content may inflate to is the usage limits'
    // maxUnpackedImportBytes setting.
    bounds.maxInflatedBytes = limits.settings().maxUnpackedImportBytes;
    const DrawioReadResult drawing = readDrawio(drawio, bounds);
    if (!drawing.ok())
        return unreadable(failureKind(drawing.status), drawing.detail);
    QList<ImportedPage> pages;
    for (const DrawioPage& page : drawing.pages)
        pages.append({ page.name, page.nodes, page.edges });
    return createImportedDiagrams(
        store, limits, ownerId, importTitle(fileName, QStringLiteral(".drawio")), pages);
}

QByteArray vsdxOfDiagram(const StoredDiagram& diagram)
{
    return writeVsdx(diagram.title, diagram.nodes, diagram.edges);
}

} // namespace lumora
