#include "accountdata.h"

#include "diagramdocument.h"
#include "vsdxroutes.h"
#include "zipwriter.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <utility>

namespace {

constexpr int kMaxNameLength = 80;

// The title as a file name every system accepts: no separators, no control or reserved
// characters, not hidden, not too long, and not yet taken in the archive.
QString entryName(const QString& folder, const QString& title, const QString& suffix, QSet<QString>* taken)
{
    QString base;
    for (const QChar c : title.simplified().left(kMaxNameLength))
        base += (c.isLetterOrNumber() || QStringLiteral(" -_.()").contains(c)) ? c : QChar('_');
    while (base.startsWith('.'))
        base.remove(0, 1);
    if (base.trimmed().isEmpty())
        base = QStringLiteral("untitled");
    QString name = base;
    for (int n = 2; taken->contains((name + suffix).toLower()); ++n)
        name = QStringLiteral("%1 (%2)").arg(base).arg(n);
    taken->insert((name + suffix).toLower());
    return folder + '/' + name + suffix;
}

} // namespace

QString driveFileName(const QString& title, const QString& kind)
{
    static const QHash<QString, QString> extensions { { QStringLiteral("native"), QStringLiteral(".json") },
        { QStringLiteral("vsdx"), QStringLiteral(".vsdx") },
        { QStringLiteral("drawio"), QStringLiteral(".drawio") } };
    const QString extension = extensions.value(kind);
    const QString name = title.trimmed().isEmpty() ? QStringLiteral("untitled") : title.trimmed();
    if (extension.isEmpty() || name.endsWith(extension, Qt::CaseInsensitive))
        return name;
    return name + extension;
}

Stored<QByteArray> accountArchive(Store& store, const QString& userId)
{
    QList<std::pair<QString, QByteArray>> entries;
    QSet<QString> taken;
    QStringList unconverted;
    const Stored<QList<DiagramSummary>> diagrams = store.diagrams(userId);
    if (!diagrams.ok())
        return { diagrams.status, {} };
    for (const DiagramSummary& summary : diagrams.value) {
        const Stored<Diagram> diagram = store.diagram(userId, summary.id);
        if (diagram.status == StoreStatus::NotFound)
            continue; // deleted while the archive was being made
        if (!diagram.ok())
            return { diagram.status, {} };
        const Diagram& d = diagram.value;
        // One name for both files of a diagram, so they sort next to each other.
        const QString name = entryName(QStringLiteral("diagrams"), d.title, {}, &taken);
        entries.append({ name + ".json", nativeDocument(DiagramBody { d.title, d.nodes, d.edges }) });
        const Reply vsdx = exportDiagramAsVsdx(d);
        if (vsdx.status == 200)
            entries.append({ name + ".vsdx", vsdx.body });
        else
            unconverted << name.mid(name.indexOf('/') + 1);
    }
    // The JSON documents hold everything; the list says which Visio copies are missing.
    if (!unconverted.isEmpty())
        entries.append({ QStringLiteral("diagrams/not converted to Visio.txt"),
            (unconverted.join('\n') + '\n').toUtf8() });
    const Stored<QList<DriveFileSummary>> files = store.driveFiles(userId);
    if (!files.ok())
        return { files.status, {} };
    for (const DriveFileSummary& summary : files.value) {
        const Stored<DriveFile> file = store.driveFile(userId, summary.id);
        if (file.status == StoreStatus::NotFound)
            continue;
        if (!file.ok())
            return { file.status, {} };
        // The extension stays last when a number makes the name unique.
        const QString fileName = driveFileName(file.value.title, file.value.kind);
        const qsizetype dot = fileName.lastIndexOf('.');
        const bool hasExtension = dot > 0;
        entries.append({ entryName(QStringLiteral("drive"), hasExtension ? fileName.left(dot) : fileName,
                             hasExtension ? fileName.mid(dot) : QString(), &taken),
            file.value.content });
    }
    const QByteArray zip = zipArchive(entries);
    return { zip.isEmpty() ? StoreStatus::Failed : StoreStatus::Ok, zip };
}
