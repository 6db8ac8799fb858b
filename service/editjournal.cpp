#include "editjournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

namespace {

const QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// An entry with an empty diagram id when the file is not a whole copy: recovering one without
// its shapes would replace the stored diagram with an empty one.
JournalEntry readEntry(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    if (!o.value("nodes").isArray() || !o.value("edges").isArray() || !o.value("base_revision").isDouble())
        return {};
    return { o.value("service").toString(), o.value("account").toString(), o.value("diagram_id").toString(),
        o.value("title").toString(), qint64(o.value("base_revision").toDouble()), o.value("nodes").toArray(),
        o.value("edges").toArray() };
}

} // namespace

EditJournal::EditJournal(const QString& folder)
    : m_folder(folder)
{ }

QString EditJournal::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/journal";
}

// The names hash their key: a diagram id or an address may hold characters no file name can.
QString EditJournal::fileFor(const QString& service, const QString& account, const QString& diagramId) const
{
    const QByteArray key = service.toUtf8() + '\n' + account.toLower().toUtf8() + '\n' + diagramId.toUtf8();
    return m_folder + '/' + QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex() + ".json";
}

bool EditJournal::write(const JournalEntry& entry) const
{
    // Diagrams are private: the folder and its files are the user's alone, whatever the umask.
    if (!QDir().mkpath(m_folder))
        return false;
    QFile::setPermissions(m_folder, kOwnerOnly | QFile::ExeOwner);
    const QJsonObject o { { "service", entry.service }, { "account", entry.account.toLower() },
        { "diagram_id", entry.diagramId }, { "title", entry.title }, { "base_revision", entry.baseRevision },
        { "nodes", entry.nodes }, { "edges", entry.edges } };
    QSaveFile file(fileFor(entry.service, entry.account, entry.diagramId));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(kOwnerOnly);
    const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Compact);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void EditJournal::remove(const QString& service, const QString& account, const QString& diagramId) const
{
    QFile::remove(fileFor(service, account, diagramId));
}

QFileInfoList EditJournal::filesOldestFirst() const
{
    QFileInfoList files = QDir(m_folder).entryInfoList({ "*.json" }, QDir::Files);
    std::sort(files.begin(), files.end(),
        [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    return files;
}

QList<JournalEntry> EditJournal::pending(const QString& service, const QString& account) const
{
    QList<JournalEntry> entries;
    for (const QFileInfo& info : filesOldestFirst()) {
        const JournalEntry entry = readEntry(info.filePath());
        // The name is checked too: a file copied in under another name is no journal of ours.
        if (entry.service == service && entry.account == account.toLower() && !entry.diagramId.isEmpty()
            && fileFor(service, account, entry.diagramId) == info.filePath())
            entries += entry;
    }
    return entries;
}

QStringList EditJournal::unreadable() const
{
    QStringList paths;
    for (const QFileInfo& info : filesOldestFirst())
        if (readEntry(info.filePath()).diagramId.isEmpty())
            paths += info.filePath();
    return paths;
}
