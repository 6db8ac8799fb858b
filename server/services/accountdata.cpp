#include "accountdata.h"

#include "conversions.h"
#include "diagramdocument.h"
#include "zipwriter.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>

namespace lumora {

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

// The entries of an archive in the making, each in a file of its own until the archive is
// written.
class ArchiveEntries {
public:
    bool isReady() const { return m_dir.isValid(); }
    bool add(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir.filePath(QString::number(m_entries.size()));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.flush())
            return false;
        m_entries.append({ name, path });
        return true;
    }
    bool writeTo(const QString& archivePath) const { return zipFiles(archivePath, m_entries); }

private:
    QTemporaryDir m_dir;
    QList<std::pair<QString, QString>> m_entries;
};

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

StoreStatus writeAccountArchive(Store& store, const QString& userId, const QString& archivePath)
{
    ArchiveEntries entries;
    if (!entries.isReady())
        return StoreStatus::Failed;
    QSet<QString> taken;
    QStringList unconverted;
    const Stored<QList<DiagramSummary>> diagrams = store.diagrams(userId);
    if (!diagrams.ok())
        return diagrams.status;
    for (const DiagramSummary& summary : diagrams.value) {
        const Stored<StoredDiagram> diagram = store.diagram(userId, summary.id);
        if (diagram.status == StoreStatus::NotFound)
            continue; // deleted while the archive was being made
        if (!diagram.ok())
            return diagram.status;
        const StoredDiagram& d = diagram.value;
        // One name for both files of a diagram, so they sort next to each other.
        const QString name = entryName(QStringLiteral("diagrams"), d.title, {}, &taken);
        if (!entries.add(name + ".json", nativeDocument(DiagramBody { d.title, d.nodes, d.edges })))
            return StoreStatus::Failed;
        const QByteArray vsdx = vsdxOfDiagram(d);
        if (vsdx.isEmpty())
            unconverted << name.mid(name.indexOf('/') + 1);
        else if (!entries.add(name + ".vsdx", vsdx))
            return StoreStatus::Failed;
    }
    // The JSON documents hold everything; the list says which Visio copies are missing.
    if (!unconverted.isEmpty()
        && !entries.add(
            QStringLiteral("diagrams/not converted to Visio.txt"), (unconverted.join('\n') + '\n').toUtf8()))
        return StoreStatus::Failed;
    const Stored<QList<DriveFileSummary>> files = store.driveFiles(userId);
    if (!files.ok())
        return files.status;
    for (const DriveFileSummary& summary : files.value) {
        const Stored<DriveFile> file = store.driveFile(userId, summary.id);
        if (file.status == StoreStatus::NotFound)
            continue;
        if (!file.ok())
            return file.status;
        // The extension stays last when a number makes the name unique.
        const QString fileName = driveFileName(file.value.title, file.value.kind);
        const qsizetype dot = fileName.lastIndexOf('.');
        const bool hasExtension = dot > 0;
        if (!entries.add(entryName(QStringLiteral("drive"), hasExtension ? fileName.left(dot) : fileName,
                             hasExtension ? fileName.mid(dot) : QString(), &taken),
                file.value.content))
            return StoreStatus::Failed;
    }
    return entries.writeTo(archivePath) ? StoreStatus::Ok : StoreStatus::Failed;
}

} // namespace lumora
