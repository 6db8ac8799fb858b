/*
 * Reads the parts and relationships of a zipped OPC package and keeps the first failure as the
 * reader's status. open() must succeed before parts are read, and part() returns nothing once
 * anything has failed. relationships() reads a part's .rels file and resolves each internal target
 * to a part name with resolveTarget; ofType filters the result.
 */
#include "opcpackage.h"

#include "xmlpart.h"

#include <QStringList>
#include <QUrl>

namespace {

// For example, "visio/pages/page1.xml" becomes "visio/pages/_rels/page1.xml.rels", and a name
// without a slash becomes "_rels/name.rels".
QString relsPartOf(const QString& partName)
{
    const int slash = partName.lastIndexOf('/');
    return partName.left(slash + 1) + QStringLiteral("_rels/") + partName.mid(slash + 1)
        + QStringLiteral(".rels");
}

// A target relative to the source part's folder, or absolute from the package root;
// null when it climbs out of the package.
QString resolveTarget(const QString& sourcePart, QString target)
{
    // The target is percent-decoded and its fragment dropped. From "visio/pages/page1.xml", the
    // target "../media/a%20b.png" resolves to "visio/media/a b.png", while "/visio/document.xml"
    // resolves from the root.
    target = QUrl::fromPercentEncoding(target.toUtf8());
    const int hash = target.indexOf('#');
    if (hash >= 0)
        target.truncate(hash);
    QString path;
    if (target.startsWith('/'))
        path = target.mid(1);
    else
        path = sourcePart.left(sourcePart.lastIndexOf('/') + 1) + target;
    QStringList out;
    for (const QString& seg : path.split('/', Qt::SkipEmptyParts)) {
        if (seg == QLatin1String("."))
            continue;
        if (seg == QLatin1String("..")) {
            if (out.isEmpty())
                return {};
            out.removeLast();
            continue;
        }
        out.append(seg);
    }
    return out.join('/');
}

} // namespace

OpcPackage::OpcPackage(const QByteArray& data)
    : m_zip(data)
{ }

bool OpcPackage::open()
{
    QString error;
    if (!m_zip.open(&error)) {
        // A zip that fails to open counts as broken content; data that is not a zip at all counts
        // as not Visio.
        fail(m_zip.isZip() ? VsdxReadResult::Status::BrokenContent : VsdxReadResult::Status::NotVisio, error);
        return false;
    }
    return true;
}

QByteArray OpcPackage::part(const QString& name)
{
    if (failed())
        return {};
    QByteArray data;
    QString error;
    // Only a Broken read records a failure, so a missing part just gives empty data.
    if (m_zip.read(name, &data, &error) == ZipReader::Status::Broken)
        fail(VsdxReadResult::Status::BrokenContent, error);
    return data;
}

QList<Relationship> OpcPackage::relationships(const QString& partName)
{
    QList<Relationship> rels;
    const QString relsName = relsPartOf(partName);
    const QByteArray data = part(relsName);
    if (data.isEmpty())
        return rels;
    XmlPart xml(data, relsName);
    if (xml.nextChild(0)) {
        const int root = xml.depth();
        while (xml.nextChild(root)) {
            if (xml.name() != u"Relationship")
                continue;
            // External targets are skipped; the mode is compared without regard to case.
            if (xml.attr(QLatin1String("TargetMode")).compare(u"External", Qt::CaseInsensitive) == 0)
                continue;
            rels.append(
                { xml.attr(QLatin1String("Id")).toString(), xml.attr(QLatin1String("Type")).toString(),
                    resolveTarget(partName, xml.attr(QLatin1String("Target")).toString()) });
        }
    }
    // An XML error is recorded after the loop, and the relationships read before it are still
    // returned.
    if (!xml.error().isEmpty())
        fail(VsdxReadResult::Status::BrokenContent, xml.error());
    return rels;
}

QList<Relationship> OpcPackage::ofType(const QList<Relationship>& rels, const QString& type)
{
    QList<Relationship> out;
    for (const Relationship& r : rels)
        if (r.type == type && !r.target.isEmpty())
            out.append(r);
    return out;
}

void OpcPackage::fail(VsdxReadResult::Status status, const QString& detail)
{
    // Later failures never overwrite the first one.
    if (failed())
        return;
    m_status = status;
    m_detail = detail;
}
