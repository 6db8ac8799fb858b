/*
 * Keeps each diagram's revision history in the store: saves and restores add a revision,
 * revision() rebuilds an old one, and thin and purgeTrash prune the store. A revision is stored as
 * a snapshot or as a delta against the one before it, and its depth counts the deltas since the
 * last snapshot. Runs of deltas stay shorter than kSnapshotEvery. save reads the head, encodes
 * against it and commits with the head's revision as the expected one, retrying on conflict. thin
 * walks diagrams one at a time under a store lease held under this instance's random id. It
 * re-encodes the deltas whose base it removes.
 */
#include "diagramhistory.h"

#include "crypto.h"
#include "revisioncodec.h"

#include <QSet>

#include <cstdio>

namespace lumora {

namespace {

// Saves without a condition retry when another save slipped in between reading the
// current revision and writing the next; each retry means another save succeeded.
constexpr int kSaveAttempts = 64;
const QString kThinningLease = QStringLiteral("history-thinning");
// 10 × 60 × 1,000,000 µs is ten minutes; the lease is taken again for each diagram.
constexpr qint64 kLeaseMicros = 10 * 60 * 1000000LL;

SaveResult unsaved(StoreStatus status, qint64 currentRevision = 0)
{
    // A failed save reports its status, and for a conflict the head's revision, so the caller
    // learns which revision it lost to; otherwise the revision is 0.
    SaveResult result;
    result.status = status;
    result.revision = currentRevision;
    return result;
}

RevisionRecord encoded(
    const RevisionInfo& info, const QByteArray& document, const QByteArray* previous, int previousDepth)
{
    // Example: a previous depth of 3 gives a delta at depth 4 while 4 < kSnapshotEvery. Once depth
    // + 1 reaches kSnapshotEvery, or there is no previous document, a snapshot at depth 0 starts a
    // new run.
    if (previous && previousDepth + 1 < DiagramHistory::kSnapshotEvery)
        return { info, int(RevisionEncoding::Delta), previousDepth + 1,
            RevisionCodec::delta(document, *previous) };
    return { info, int(RevisionEncoding::Snapshot), 0, RevisionCodec::snapshot(document) };
}

} // namespace

DiagramHistory::DiagramHistory(Store& store, const RetentionSettings& settings)
    : m_store(store)
    , m_settings(settings)
    , m_leaseHolder(randomId())
{ }

SaveResult DiagramHistory::save(const QString& ownerId, const QString& id, const QString& title,
    const QByteArray& document, int nodeCount, const RevisionCondition& condition, const QString& client,
    qint64 now, const CommitGuard& guard)
{
    for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
        // Each pass reads the head again, so after a conflict the condition is checked against the
        // revision that won.
        const Stored<DiagramHead> head = m_store.diagramHead(ownerId, id);
        if (!head.ok())
            return unsaved(head.status);
        if (!condition.allows(head.value.revision))
            return unsaved(StoreStatus::Conflict, head.value.revision);
        // A save that changes nothing is no version: the head answers for it. Comparing the
        // stored text costs nothing next to a write, which the unchanged body does not need.
        if (head.value.document == document) {
            // The body matches, so the diagram is read to compare its revision and title and to
            // return its node count and update time unchanged.
            const Stored<StoredDiagram> current = m_store.diagram(ownerId, id);
            if (!current.ok())
                return unsaved(current.status);
            if (current.value.revision == head.value.revision && current.value.title == title)
                return { StoreStatus::Ok, current.value.revision, title, current.value.nodeCount,
                    current.value.updatedAt };
        }
        // The next revision follows the head: head 41 gives 42, which is committed only while the
        // head is still 41.
        const RevisionInfo info { head.value.revision + 1, title, nodeCount, now, client };
        // A delta needs the revision it builds on kept as the newest record.
        const bool onNewest = head.value.newestRecord == head.value.revision;
        const RevisionRecord record
            = encoded(info, document, onNewest ? &head.value.document : nullptr, head.value.newestDepth);
        const auto commit = [&] {
            return m_store.commitRevision(
                ownerId, id, head.value.revision, title, document, nodeCount, record);
        };
        // When a guard is given, it receives the commit and its returned status stands for the
        // commit's.
        const StoreStatus status = guard ? guard(commit) : commit();
        if (status == StoreStatus::Ok)
            return { status, info.revision, title, nodeCount, now };
        // Only a conflict retries; any other failure is returned at once.
        if (status != StoreStatus::Conflict)
            return unsaved(status);
    }
    // After kSaveAttempts conflicts in a row, the save gives up as Failed.
    return unsaved(StoreStatus::Failed);
}

SaveResult DiagramHistory::restore(const QString& ownerId, const QString& id, qint64 revision,
    const RevisionCondition& condition, const QString& client, qint64 now, const CommitGuard& guard)
{
    const Stored<Revision> old = this->revision(ownerId, id, revision);
    if (!old.ok())
        return unsaved(old.status);
    const RevisionInfo& info = old.value.info;
    // The old revision's title and document are saved as a new revision, so history only grows and
    // the condition applies to the current head.
    return save(ownerId, id, info.title, old.value.document, info.nodeCount, condition, client, now, guard);
}

Stored<Revision> DiagramHistory::revision(const QString& ownerId, const QString& id, qint64 revision)
{
    const Stored<QList<RevisionRecord>> chain = m_store.revisionChain(ownerId, id, revision);
    if (!chain.ok())
        return { chain.status, {} };
    QByteArray document;
    for (const RevisionRecord& record : chain.value) {
        // Each record decodes against the document built so far, so after the last one the
        // document is the requested revision.
        if (!RevisionCodec::decode(RevisionEncoding(record.encoding), record.content, document, &document)) {
            std::fprintf(stderr, "history: revision %lld of diagram %s cannot be decoded\n",
                record.info.revision, qPrintable(id));
            return { StoreStatus::Failed, {} };
        }
    }
    return { StoreStatus::Ok, Revision { chain.value.last().info, document } };
}

int DiagramHistory::thin(qint64 now)
{
    // Only diagrams that have revisions older than everyRevisionDays are visited.
    const Stored<QStringList> diagrams
        = m_store.diagramsWithRevisionsBefore(now - m_settings.everyRevisionDays * kMicrosPerDay);
    int removed = 0;
    for (const QString& id : diagrams.value) {
        // Taken again per diagram so a long pass keeps it and a stalled one loses it.
        const Stored<bool> lease = m_store.takeLease(kThinningLease, m_leaseHolder, now, now + kLeaseMicros);
        // The pass stops at the first diagram whose lease cannot be taken or whose thinning fails;
        // the rest wait for a later pass.
        if (!lease.ok() || !lease.value || !thinDiagram(id, now, &removed))
            break;
    }
    if (!diagrams.value.isEmpty())
        m_store.releaseLease(kThinningLease, m_leaseHolder);
    return removed;
}

bool DiagramHistory::thinDiagram(const QString& diagramId, qint64 now, int* removedCount)
{
    // The false argument asks for records without their content, which is enough to choose the
    // revisions that go; contents are read only when some do.
    const Stored<QList<RevisionRecord>> outline = m_store.revisionRecords(diagramId, false);
    if (!outline.ok())
        return false;
    QList<RevisionInfo> infos;
    for (const RevisionRecord& record : outline.value)
        infos << record.info;
    const QList<qint64> doomed = revisionsToThin(infos, now, m_settings);
    if (doomed.isEmpty())
        return true;
    const QSet<qint64> removing(doomed.begin(), doomed.end());

    const Stored<QList<RevisionRecord>> records = m_store.revisionRecords(diagramId, true);
    if (!records.ok())
        return false;
    // Walks the history oldest first; a delta whose base goes is written again against the
    // revision kept before it, or on its own when none is or the run would grow too long.
    QByteArray previous;
    QByteArray kept;
    int keptDepth = 0;
    bool anyKept = false;
    bool baseRemoved = false;
    QList<qint64> removed;
    QList<RevisionRecord> rewritten;
    for (const RevisionRecord& record : records.value) {
        QByteArray document;
        // Removed revisions are decoded too, since the delta after each one needs its document as
        // the base.
        if (!RevisionCodec::decode(RevisionEncoding(record.encoding), record.content, previous, &document)) {
            std::fprintf(stderr, "history: diagram %s has a damaged revision %lld; not thinned\n",
                qPrintable(diagramId), record.info.revision);
            // Returning true lets the pass go on to other diagrams instead of stopping there.
            return true;
        }
        previous = document;
        if (removing.contains(record.info.revision)) {
            removed << record.info.revision;
            baseRemoved = true;
            continue;
        }
        // A kept delta whose predecessor is also kept stays as stored; its depth is counted from
        // the last kept record.
        int depth = record.encoding == int(RevisionEncoding::Delta) ? keptDepth + 1 : 0;
        // Example: 5 is a snapshot, 6 and 7 are deltas, and 6 is removed, so 7 is re-encoded
        // against 5 at depth 1. If no revision before 7 had been kept, 7 would become a snapshot.
        if (record.encoding == int(RevisionEncoding::Delta) && baseRemoved) {
            rewritten << encoded(record.info, document, anyKept ? &kept : nullptr, keptDepth);
            depth = rewritten.last().depth;
        }
        kept = document;
        keptDepth = depth;
        anyKept = true;
        baseRemoved = false;
    }
    // Removals and rewrites go to the store in one call, and the count grows only when that call
    // succeeds.
    if (m_store.thinRevisions(diagramId, removed, rewritten) != StoreStatus::Ok)
        return false;
    *removedCount += int(removed.size());
    return true;
}

int DiagramHistory::purgeTrash(qint64 now)
{
    // Trash older than trashDays goes; the result is the number the store reports.
    return m_store.purgeTrash(now - m_settings.trashDays * kMicrosPerDay).value;
}

} // namespace lumora
