#pragma once

#include "apiclient.h"
#include "diagram.h"
#include "editjournal.h"
#include "saveworker.h"
#include "userprompts.h"

#include <QObject>
#include <QString>
#include <functional>

// The diagram open in the window: its records and their history (Diagram), its id, title and
// the service's revision it builds on, and how it reaches the service: every step of its
// history is saved, one save at a time, the newest edits next, each on the revision the save
// before stored, with a copy on disk (the journal) until the service has it.
//
// Saves follow the history, not the views: an action that changes nothing pushes no step and
// saves nothing; an edit made through the model saves like one made on the canvas. Views are
// given diagram() and never replace it.
class Document : public QObject {
    Q_OBJECT
public:
    explicit Document(QObject* parent = nullptr);
    ~Document() override;

    Diagram& diagram() { return m_diagram; }
    const Diagram& diagram() const { return m_diagram; }

    // Empty until a diagram has been opened.
    const QString& id() const { return m_id; }
    bool isOpen() const { return !m_id.isEmpty(); }
    // As the title field has it; empty stays empty (the service then stores "Untitled diagram").
    const QString& title() const { return m_title; }
    // The service's revision every save names (If-Match), so a save never silently replaces one
    // made elsewhere; 0 when unknown.
    qint64 revision() const { return m_revision; }
    // The service has not stored the newest edits (the last save failed or was refused).
    bool hasUnsavedChanges() const { return m_unsaved; }
    bool isSaving() const { return m_saveInFlight; }
    const EditJournal& journal() const { return m_journal; }

    // Shows a diagram as the service sent it ("title", "nodes", "edges", its revision): no edit,
    // so nothing is saved.
    void open(const QString& id, const ApiResult<QJsonObject>& fetched);
    // Puts back edits a previous run left in the journal, on the revision they were made on, and
    // saves them: the conflict rule decides if the diagram has moved on since.
    void restore(const JournalEntry& entry);
    // A new title from the user; saved like an edit.
    void setTitle(const QString& title);
    // Sends the newest content now (once the save under way, if any, is done).
    void save();
    // save(), then `done` in `context` once no save is under way, with whether the service has
    // every edit.
    void saveThen(QObject* context, std::function<void(bool stored)> done);
    // `done` as saveThen, without asking for a save.
    void whenSaved(QObject* context, std::function<void(bool stored)> done);
    // Drops a journal copy the user would not recover.
    void forgetJournal(const JournalEntry& entry);

    // Asks the user what to do when a save meets a newer version saved elsewhere.
    void setConflictQuestion(std::function<ConflictChoice(const QString& title)> ask);

signals:
    // Another diagram (or another version of it) is shown: its id, title and records are new.
    void opened();
    // The outcome of saving, for the status bar: "Saving…", "Saved", or why not.
    void statusChanged(const QString& text);
    // The service stored `title` with `shapes` nodes as diagram `id`.
    void stored(const QString& id, const QString& title, qsizetype shapes);
    // The user chose to see the version of `id` saved elsewhere; theirs went to a new diagram,
    // and the document shows the other version.
    void otherVersionOpened(const QString& id);

    // The service has taken every save asked for so far (or refused it); the newest edits are
    // stored unless hasUnsavedChanges().
    void saveFinished();

private:
    struct SaveOutcome {
        bool stored;
        QString status;
    };
    using Outcome = std::function<void(const SaveOutcome&)>;
    void scheduleSave();
    SaveSnapshot snapshot() const;
    void startSave();
    void finishSave(const SaveOutcome& outcome);
    void sendSnapshot(const SaveSnapshot& snapshot, const Outcome& outcome);
    void putSnapshot(
        const SaveSnapshot& snapshot, const QByteArray& body, qint64 baseRevision, const Outcome& outcome);
    void openOtherVersion(const SaveSnapshot& mine, const Outcome& outcome);
    void show(const QString& id, const QString& title, qint64 revision, const QJsonArray& nodes,
        const QJsonArray& edges);

    Diagram m_diagram;
    QString m_id;
    QString m_title;
    qint64 m_revision = 0;
    bool m_unsaved = false;
    // A step of history is waiting to be saved once the action that made it is over.
    bool m_saveScheduled = false;
    bool m_saveInFlight = false;
    bool m_saveQueued = false;
    // The newest content not handed to a save yet; empty otherwise, so that the records are not
    // shared longer than needed (an edit would copy them).
    SaveSnapshot m_queuedSave;
    ApiClient m_api;
    EditJournal m_journal;
    SaveWorker m_saveWorker { m_journal };
    std::function<ConflictChoice(const QString&)> m_askConflict;
};
