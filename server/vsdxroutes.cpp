#include "vsdxroutes.h"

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

// "Floor.vsdx" -> "Floor"; an upload without a name still gets a title.
QString baseTitle(const QString& fileName)
{
    QString t = fileName.trimmed();
    if (t.endsWith(QLatin1String(".vsdx"), Qt::CaseInsensitive))
        t.chop(5);
    return t.isEmpty() ? QStringLiteral("diagram") : t;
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

Reply importVsdxAsDiagram(
    Store& store, const QString& ownerId, const QByteArray& vsdx, const QString& fileName)
{
    const VsdxReadResult drawing = readVsdx(vsdx);
    if (!drawing.ok())
        return errorReply(drawing.httpStatus(), drawing.detail);
    // One diagram per page, all or none: a failure part way removes the ones made.
    const QString title = baseTitle(fileName);
    QList<Diagram> created;
    for (const VsdxPage& page : drawing.pages) {
        const QString pageTitle
            = drawing.pages.size() == 1 ? title : QStringLiteral("%1 - %2").arg(title, page.name);
        const Stored<Diagram> d = store.createDiagram(ownerId, pageTitle, page.nodes, page.edges);
        if (!d.ok()) {
            for (const Diagram& done : std::as_const(created))
                store.deleteDiagram(ownerId, done.id);
            return storeFailure(d.status, QStringLiteral("The drawing could not be stored."));
        }
        created.append(d.value);
    }
    return jsonReply(201, QJsonObject { { "id", created.first().id }, { "title", created.first().title } });
}
