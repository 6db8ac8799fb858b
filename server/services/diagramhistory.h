#pragma once

#include "revisionretention.h"
#include "store.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace lumora {

// The revisions a save may build on: any, or one of a list (what an If-Match names).
struct RevisionCondition {
    bool anyRevision = true;
    QList<qint64> revisions;
    bool allows(qint64 revision) const { return anyRevision || revisions.contains(revision); }
};

// A save's outcome. On Conflict, revision is the diagram's current one and nothing changed.
struct SaveResult {
    StoreStatus status = StoreStatus::Failed;
    qint64 revision = 0;
    QString title;
    int nodeCount = 0;
    qint64 savedAt = 0;
};

// One kept revision with its document text rebuilt.
struct Revision {
    RevisionInfo info;
    QByteArray document;
};

// What keeping every version of a diagram means: each accepted save becomes a revision,
// written as a zstd delta against the one before with a record that stands on its own
// every kSnapshotEvery revisions; restoring makes an old revision the newest; thinning
// follows the retention settings. Free of HTTP: the routes translate.
class DiagramHistory {
public:
    // Longest run of deltas, so rebuilding any revision decodes at most this many.
    static constexpr int kSnapshotEvery = 32;

    // Runs the step that writes a new revision, e.g. inside a storage-quota check. Reading
    // the diagram's head and encoding the delta happen before it, outside any lock.
    using CommitGuard = std::function<StoreStatus(const std::function<StoreStatus()>& commit)>;

    explicit DiagramHistory(Store& store, const RetentionSettings& settings = {});

    // Saves document (JSON text with "nodes" and "edges", already checked) as the diagram's
    // newest revision when condition allows its current one. A document and title the same
    // as the current ones store nothing: the result names the current revision.
    SaveResult save(const QString& ownerId, const QString& id, const QString& title,
        const QByteArray& document, int nodeCount, const RevisionCondition& condition, const QString& client,
        qint64 now, const CommitGuard& guard = {});
    // Saves kept revision `revision` again as the newest, under the same rule.
    SaveResult restore(const QString& ownerId, const QString& id, qint64 revision,
        const RevisionCondition& condition, const QString& client, qint64 now, const CommitGuard& guard = {});
    Stored<Revision> revision(const QString& ownerId, const QString& id, qint64 revision);

    // Background work; each answers how many revisions or diagrams it removed. Thinning
    // runs in one server process at a time; a second one finds the lease taken and skips.
    int thin(qint64 now);
    int purgeTrash(qint64 now);

private:
    bool thinDiagram(const QString& diagramId, qint64 now, int* removedCount);

    Store& m_store;
    RetentionSettings m_settings;
    QString m_leaseHolder;
};

} // namespace lumora
