#pragma once

#include <QFileInfoList>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

// Edits of a diagram that the service has not acknowledged yet.
struct JournalEntry {
    QString service; // Session::serviceAddress() of the service the diagram lives on
    QString account; // the signed-in account's e-mail address
    QString diagramId;
    QString title;
    qint64 baseRevision = 0; // the revision the edits were made on; 0 when unknown
    QJsonArray nodes;
    QJsonArray edges;
};

// Crash-safe copies of unsaved edits, one file per service address, account and diagram, in
// the user's data folder (readable by the user alone). A copy is replaced whole and atomically
// (QSaveFile), so a crash or power cut leaves either the previous copy or the new one, never a
// torn file.
class EditJournal {
public:
    // Keeps the journal in `folder`; by default "journal" in the application's data folder.
    explicit EditJournal(const QString& folder = defaultFolder());

    static QString defaultFolder();

    // False when the copy could not be written (the folder is not writable, the disk is full).
    bool write(const JournalEntry& entry) const;
    void remove(const QString& service, const QString& account, const QString& diagramId) const;
    // The copies left for this service and account, oldest first. A file that is no whole copy
    // (cut short or changed by something else) is passed over and left where it is: it may
    // still hold work someone can rescue by hand.
    QList<JournalEntry> pending(const QString& service, const QString& account) const;
    // The files that hold no whole copy, oldest first, whichever service and account they were
    // for; never removed here.
    QStringList unreadable() const;
    // Where the copy for this service, account and diagram is kept.
    QString fileFor(const QString& service, const QString& account, const QString& diagramId) const;

private:
    QFileInfoList filesOldestFirst() const;

    QString m_folder;
};
