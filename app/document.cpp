#include "document.h"

#include "diagramgeometry.h"
#include "recordreaders.h"
#include "session.h"

#include <QTimer>
#include <utility>

namespace {

// What the service stores when the title field is empty.
QString storedTitle(const QString& title)
{
    return title.isEmpty() ? QStringLiteral("Untitled diagram") : title;
}

QString failureText(const ApiStatus& status, const QJsonObject& reply)
{
    if (status.httpStatus == 401)
        return QStringLiteral("Not saved: sign in again to save your changes");
    const QString detail = reply.value("detail").toString();
    // A refusal that gives its reason (a limit, the quota, a character the service won't store)
    // says so; without a reply the service or the network failed.
    if (status.httpStatus >= 400 && !detail.isEmpty())
        return "Not saved: " + detail;
    return QStringLiteral("Save failed");
}

} // namespace

Document::Document(QObject* parent)
    : QObject(parent)
{
    // Every step of history is saved: new edits, merged drags once they end, undo and redo.
    connect(&m_diagram.history(), &QUndoStack::indexChanged, this, &Document::scheduleSave);
}

Document::~Document() = default;

void Document::setConflictQuestion(std::function<ConflictChoice(const QString&)> ask)
{
    m_askConflict = std::move(ask);
}

void Document::scheduleSave()
{
    // Loading a diagram clears the history: no step, no edit.
    if (m_diagram.history().count() == 0 || !isOpen() || std::exchange(m_saveScheduled, true))
        return;
    // Saved once the action that made the step is over: its views have followed it and
    // announced it first, and the steps of one action go out together.
    QTimer::singleShot(0, this, [this] {
        if (m_saveScheduled)
            save();
    });
}

void Document::show(const QString& id, const QString& title, qint64 revision, const QJsonArray& nodes,
    const QJsonArray& edges)
{
    // An edit whose save has not started yet belongs to the diagram shown until now.
    if (m_saveScheduled)
        save();
    m_id = id;
    m_title = title;
    m_revision = revision;
    m_unsaved = false;
    m_diagram.load(nodes, edges);
    emit opened();
}

void Document::open(const QString& id, const ApiResult<QJsonObject>& fetched)
{
    show(id, readString(fetched.value, "title"), ApiClient::revisionOf(fetched),
        diagramArray(fetched.value, "nodes"), diagramArray(fetched.value, "edges"));
}

void Document::restore(const JournalEntry& entry)
{
    show(entry.diagramId, entry.title, entry.baseRevision, entry.nodes, entry.edges);
    save();
}

void Document::setTitle(const QString& title)
{
    m_title = title;
    save();
}

void Document::forgetJournal(const JournalEntry& entry)
{
    m_saveWorker.forget(entry.service, entry.account, entry.diagramId, this);
}

SaveSnapshot Document::snapshot() const
{
    return { Session::serviceAddress(), Session::accountEmail, m_id, m_title, m_revision,
        m_diagram.records() };
}

void Document::save()
{
    m_saveScheduled = false;
    if (!isOpen())
        return;
    // The snapshot shares the records, so taking it costs next to nothing; its journal copy is
    // written before it or anything newer is sent, so a crash or power cut loses nothing.
    m_queuedSave = m_saveWorker.journal(snapshot());
    if (m_saveInFlight) {
        m_saveQueued = true;
        return;
    }
    startSave();
}

void Document::saveThen(QObject* context, std::function<void(bool)> done)
{
    save();
    whenSaved(context, std::move(done));
}

void Document::whenSaved(QObject* context, std::function<void(bool)> done)
{
    if (!m_saveInFlight) {
        QMetaObject::invokeMethod(
            context, [this, done] { done(!m_unsaved); }, Qt::QueuedConnection);
        return;
    }
    connect(
        this, &Document::saveFinished, context, [this, done] { done(!m_unsaved); }, Qt::SingleShotConnection);
}

void Document::startSave()
{
    m_saveInFlight = true;
    m_saveQueued = false;
    emit statusChanged(QStringLiteral("Saving…"));
    sendSnapshot(
        std::exchange(m_queuedSave, {}), [this](const SaveOutcome& outcome) { finishSave(outcome); });
}

void Document::finishSave(const SaveOutcome& outcome)
{
    m_unsaved = !outcome.stored;
    // Edits made meanwhile go next, only the newest of them.
    if (m_saveQueued) {
        startSave();
        return;
    }
    m_saveInFlight = false;
    emit statusChanged(outcome.status);
    emit saveFinished();
}

void Document::sendSnapshot(const SaveSnapshot& snapshot, const Outcome& outcome)
{
    m_saveWorker.body(snapshot, storedTitle(snapshot.title), this,
        [=](const QByteArray& body) { putSnapshot(snapshot, body, snapshot.baseRevision, outcome); });
}

void Document::putSnapshot(
    const SaveSnapshot& snapshot, const QByteArray& body, qint64 baseRevision, const Outcome& outcome)
{
    const QString id = snapshot.diagramId;
    m_saveWorker.put(id, body, baseRevision).then(this, [=](const ApiResult<QJsonObject>& saved) {
        if (saved.httpStatus == 412) {
            switch (m_askConflict ? m_askConflict(storedTitle(snapshot.title)) : ConflictChoice::Undecided) {
            case ConflictChoice::KeepMine:
                // Stored over the version that beat it; that one stays in the history.
                putSnapshot(snapshot, body, ApiClient::revisionOf(saved), outcome);
                return;
            case ConflictChoice::OpenTheirs:
                openOtherVersion(snapshot, outcome);
                return;
            case ConflictChoice::Undecided:
                outcome({ false, QStringLiteral("Not saved: this diagram was changed on another device") });
                return;
            }
        }
        if (!saved.ok) {
            outcome({ false, failureText(saved, saved.value) });
            return;
        }
        const qint64 revision = ApiClient::revisionOf(saved);
        if (m_id == id)
            m_revision = revision;
        // Edits made while this save was under way build on what it stored.
        if (m_queuedSave.diagramId == id)
            m_queuedSave.baseRevision = revision;
        const auto stored = [=] {
            emit this->stored(id, snapshot.title, snapshot.records.nodes.size());
            outcome({ true, QStringLiteral("Saved") });
        };
        if (m_saveQueued)
            stored();
        else
            m_saveWorker.forget(snapshot.service, snapshot.account, id, this, stored);
    });
}

void Document::openOtherVersion(const SaveSnapshot& mine, const Outcome& outcome)
{
    const QString id = mine.diagramId;
    // Mine goes to a copy first: the other version is only shown once mine is safe.
    const QString copyTitle = storedTitle(mine.title) + " (my changes)";
    const SaveOutcome notKept { false, QStringLiteral("Not saved: couldn't keep your version as a copy") };
    m_api.createDiagram(copyTitle).then(this, [=](const ApiResult<QJsonObject>& created) {
        const QString copyId = created.ok ? readString(created.value, "id") : QString();
        if (copyId.isEmpty()) {
            outcome(notKept);
            return;
        }
        m_saveWorker.body(mine, copyTitle, this, [=](const QByteArray& body) {
            m_saveWorker.put(copyId, body, 0).then(this, [=](const ApiResult<QJsonObject>& copied) {
                if (!copied.ok) {
                    outcome(notKept);
                    return;
                }
                m_api.getDiagram(id).then(this, [=](const ApiResult<QJsonObject>& theirs) {
                    if (!theirs.ok || !theirs.value.value("nodes").isArray()) {
                        outcome({ false,
                            QStringLiteral("Your version is saved as \"%1\"; couldn't open the other version")
                                .arg(copyTitle) });
                        return;
                    }
                    m_saveWorker.forget(mine.service, mine.account, id, this);
                    // Edits queued behind this save were made on my version, which the copy now holds.
                    m_saveQueued = false;
                    m_queuedSave = {};
                    open(id, theirs);
                    emit otherVersionOpened(id);
                    outcome({ true,
                        QStringLiteral("Opened the other version; yours is saved as \"%1\"")
                            .arg(copyTitle) });
                });
            });
        });
    });
}
