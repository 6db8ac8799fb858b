/*
 * Carries diagram revisions and the trash over HTTP: listing and reading revisions, restoring one
 * as the newest, and listing, restoring and purging trashed diagrams. Saves and restores share one
 * path: readIfMatch builds the revision condition, saveWithinQuota runs the caller's save and lets
 * its commit happen only inside the user's quota check, and saveReply turns the result into a 200
 * with an ETag or a 412. Reads go through the Store or the shared DiagramHistory, which the route
 * table keeps alive through its shared_ptr captures.
 */
#include "revisionroutes.h"

#include "diagramdocument.h"
#include "replies.h"
#include "routes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <limits>

namespace lumora {

namespace {

const QString kNoDiagram = QStringLiteral("There is no such diagram.");
const QString kNoRevision = QStringLiteral("There is no such revision of this diagram.");
// Page size of the app's revision list when ?limit is absent; kLargestPage caps any limit given
// explicitly.
constexpr int kDefaultPage = 50;
// The page shows the newest versions in one list; older ones stay reachable through the API.
constexpr int kListedRevisions = 100;
constexpr int kLargestPage = 500;
// Longer User-Agent texts say nothing more a history list could show.
constexpr int kLongestClientLabel = 200;

// Zero, negatives, non-numbers and values past qint64 are refused. value is written even when the
// text is refused, so a caller must not use it after false.
bool readPositive(const QString& text, qint64* value)
{
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok && *value > 0;
}

QJsonObject revisionObject(const RevisionInfo& info)
{
    return QJsonObject { { "revision", info.revision }, { "title", info.title },
        { "node_count", info.nodeCount }, { "saved_at", isoTime(info.savedAt) }, { "client", info.client } };
}

// A revision number that is not a positive whole number answers 404, like a missing revision, not
// 400.
Reply getRevision(DiagramHistory& history, const Call& call)
{
    qint64 number = 0;
    if (!readPositive(call.params.value(1), &number))
        return errorReply(404, kNoRevision);
    const Stored<Revision> revision = history.revision(call.userId, call.params.value(0), number);
    if (!revision.ok())
        return storeFailure(revision.status, kNoRevision);
    QJsonObject object = revisionObject(revision.value.info);
    QJsonArray nodes;
    QJsonArray edges;
    readStoredDocument(revision.value.document, &nodes, &edges);
    // The id comes from the path, as the caller asked for it.
    object.insert("id", call.params.value(0));
    object.insert("nodes", nodes);
    object.insert("edges", edges);
    return jsonReply(200, object);
}

Reply listTrash(Store& store, const Call& call)
{
    const Stored<QList<DiagramSummary>> list = store.trashedDiagrams(call.userId);
    if (!list.ok())
        return storeFailure(list.status, kNoDiagram);
    QJsonArray diagrams;
    for (const DiagramSummary& d : list.value)
        diagrams.append(QJsonObject { { "id", d.id }, { "title", d.title }, { "node_count", d.nodeCount },
            { "updated_at", isoTime(d.updatedAt) }, { "deleted_at", isoTime(d.deletedAt) } });
    return jsonReply(200, QJsonObject { { "diagrams", diagrams } });
}

Reply restoreFromTrash(Store& store, const Call& call)
{
    const QString id = call.params.value(0);
    // The trash counts towards the quota, so a restore takes no room it did not have.
    const StoreStatus status = store.restoreDiagram(call.userId, id);
    if (status != StoreStatus::Ok)
        return storeFailure(status, QStringLiteral("There is no such diagram in the trash."));
    // The diagram is read back after the restore so the reply shows its stored title, node count
    // and revision; the restore has already happened by the time this read runs.
    const Stored<StoredDiagram> d = store.diagram(call.userId, id);
    if (!d.ok())
        return storeFailure(d.status, kNoDiagram);
    return jsonReply(200,
        QJsonObject { { "id", d.value.id }, { "title", d.value.title }, { "node_count", d.value.nodeCount },
            { "updated_at", isoTime(d.value.updatedAt) }, { "revision", d.value.revision } });
}

// The trash counts towards the quota, so a user who needs the room deletes from it.
Reply deleteFromTrash(Store& store, const Call& call)
{
    const StoreStatus status = store.deleteFromTrash(call.userId, call.params.value(0));
    if (status != StoreStatus::Ok)
        return storeFailure(status, QStringLiteral("There is no such diagram in the trash."));
    return emptyReply(204);
}

} // namespace

// before starts at qint64's maximum, the value passed to the store when no ?before is given.
Reply listRevisions(Store& store, const Call& call, ListFor audience)
{
    qint64 before = std::numeric_limits<qint64>::max();
    qint64 limit = audience == ListFor::AccountPage ? kListedRevisions : kDefaultPage;
    const QString beforeText = call.request.query("before");
    const QString limitText = call.request.query("limit");
    if (!beforeText.isEmpty() && !readPositive(beforeText, &before))
        return errorReply(400, QStringLiteral("The parameter \"before\" must be a revision number."));
    // Examples: ?limit=600 is 400 since it is past kLargestPage, ?limit=0 is 400 because
    // readPositive refuses it, and ?limit=20 is used as given.
    if (!limitText.isEmpty() && (!readPositive(limitText, &limit) || limit > kLargestPage))
        return errorReply(400,
            QStringLiteral("The parameter \"limit\" must be a whole number from 1 to %1.").arg(kLargestPage));
    const QString id = call.params.value(0);
    QJsonObject answer;
    // The page marks the version the diagram is at.
    if (audience == ListFor::AccountPage) {
        const Stored<StoredDiagram> diagram = store.diagram(call.userId, id);
        if (!diagram.ok())
            return storeFailure(diagram.status, kNoDiagram);
        answer.insert("current", diagram.value.revision);
    }
    // limit is at most kLargestPage here, so the cast to int cannot overflow.
    const Stored<QList<RevisionInfo>> list = store.revisions(call.userId, id, before, int(limit));
    if (!list.ok())
        return storeFailure(list.status, kNoDiagram);
    QJsonArray revisions;
    for (const RevisionInfo& info : list.value)
        revisions.append(revisionObject(info));
    answer.insert("revisions", revisions);
    return jsonReply(200, answer);
}

bool readIfMatch(const Call& call, RevisionCondition* condition, Reply* reply)
{
    *condition = {};
    // The default condition is what an absent header or "*" leaves in place; anyRevision is
    // cleared only once real tags are read.
    if (!call.request.hasHeader("If-Match"))
        return true;
    const QString value = call.request.header("If-Match").trimmed();
    if (value == "*")
        return true;
    // A tag is an optional W/ followed by a quoted run of visible characters other than '"'.
    static const QRegularExpression entityTag(R"re(^(W/)?"([\x21\x23-\x7e\x80-\xff]*)"$)re");
    // At most 18 digits, so every accepted number fits in qint64 without overflow.
    static const QRegularExpression number("^[0-9]{1,18}$");
    condition->anyRevision = false;
    // Each comma-separated part must be a well-formed tag, or the whole header answers 400.
    // Well-formed tags that name no revision are dropped: "12", W/"12", "abc" gives revisions
    // {12}. If every tag is dropped, revisions stays empty while anyRevision is false.
    for (const QString& part : value.split(',')) {
        const QRegularExpressionMatch tag = entityTag.match(part.trimmed());
        if (!tag.hasMatch()) {
            *reply = errorReply(400,
                QStringLiteral("The If-Match header must name revisions in quotes, like \"12\", or be *."));
            return false;
        }
        // A weak tag never matches: a save needs the very revision it was based on.
        if (tag.captured(1).isEmpty() && number.match(tag.captured(2)).hasMatch())
            condition->revisions << tag.captured(2).toLongLong();
    }
    return true;
}

QString clientLabel(const Call& call)
{
    // left() caps the label at kLongestClientLabel characters.
    return call.request.header("User-Agent").left(kLongestClientLabel);
}

std::string revisionTag(qint64 revision)
{
    // Example: revision 12 gives the text "12" with its quotes, the strong tag that readIfMatch
    // accepts back.
    return "\"" + std::to_string(revision) + "\"";
}

Reply saveReply(const QString& id, const SaveResult& result)
{
    Reply reply;
    // Both 412 and 200 carry the ETag of result.revision, so a client that loses a race learns the
    // current tag; any other status returns before the header is added.
    if (result.status == StoreStatus::Conflict) {
        reply = jsonReply(412,
            QJsonObject { { "detail",
                              QStringLiteral("This diagram was changed elsewhere; it is at revision %1 now.")
                                  .arg(result.revision) },
                { "revision", result.revision } });
    } else if (result.status == StoreStatus::Ok) {
        reply = jsonReply(200,
            QJsonObject { { "id", id }, { "title", result.title }, { "node_count", result.nodeCount },
                { "updated_at", isoTime(result.savedAt) }, { "revision", result.revision } });
    } else {
        return storeFailure(result.status, kNoDiagram);
    }
    reply.headers.emplace_back("ETag", revisionTag(result.revision));
    return reply;
}

Reply saveWithinQuota(UsageLimits& limits, const Call& call, const QString& id,
    const std::function<SaveResult(const DiagramHistory::CommitGuard&)>& save, const QString& notFound)
{
    // Only the commit runs under the user's lock (on SQLite the database's write lock), so
    // concurrent saves still read and encode side by side.
    LimitVerdict verdict;
    // The guard handed to save wraps commit in writeWithinQuota. verdict is captured by reference
    // so the code below sees the quota answer after save returns, and a refused write reports
    // Failed to the save whatever commit returned.
    const SaveResult result = save([&](const std::function<StoreStatus()>& commit) {
        StoreStatus committed = StoreStatus::Failed;
        verdict = limits.writeWithinQuota(call.userId, [&] { return committed = commit(); });
        return verdict.within() ? committed : StoreStatus::Failed;
    });
    // The quota verdict comes before the save result: a refused write answers through limitReply
    // whatever result says.
    if (!verdict.within())
        return limitReply(verdict);
    // NotFound is answered here with the caller's text, since saveReply would use the generic
    // diagram text.
    if (result.status == StoreStatus::NotFound)
        return errorReply(404, notFound);
    return saveReply(id, result);
}

Reply restoreRevision(DiagramHistory& history, UsageLimits& limits, const Call& call, const QString& notFound)
{
    RevisionCondition condition;
    Reply reply;
    if (!readIfMatch(call, &condition, &reply))
        return reply;
    // The revision number is read after If-Match, so a malformed header answers 400 before a bad
    // {n} could answer 404.
    qint64 number = 0;
    if (!readPositive(call.params.value(1), &number))
        return errorReply(404, notFound);
    const QString id = call.params.value(0);
    return saveWithinQuota(
        limits, call, id,
        [&](const DiagramHistory::CommitGuard& guard) {
            // The lambda runs inside saveWithinQuota before it returns, so its references to
            // condition, number and id are still alive when it runs.
            return history.restore(call.userId, id, number, condition, clientLabel(call), nowMicros(), guard);
        },
        notFound);
}

void addRevisionRoutes(
    Router& router, Store& store, UsageLimits& limits, const std::shared_ptr<DiagramHistory>& history)
{
    using Access = Router::Access;
    // withStore and withHistory adapt plain handler functions to routes. withHistory copies the
    // shared_ptr into each route, so the history lives as long as those routes; store is captured
    // by reference and must outlive the router.
    const auto withStore = [&store](Reply (*handler)(Store&, const Call&)) {
        return [&store, handler](const Call& call) { return handler(store, call); };
    };
    const auto withHistory = [history](Reply (*handler)(DiagramHistory&, const Call&)) {
        return [history, handler](const Call& call) { return handler(*history, call); };
    };
    router.add("GET", "/api/diagrams/{id}/revisions", Access::SignedIn,
        [&store](const Call& call) { return listRevisions(store, call, ListFor::App); });
    router.add("GET", "/api/diagrams/{id}/revisions/{n}", Access::SignedIn, withHistory(getRevision));
    // The restore passes kNoRevision as its not-found text, used for a missing diagram as well as
    // a missing revision.
    router.add("POST", "/api/diagrams/{id}/revisions/{n}/restore", Access::SignedIn,
        [history, &limits](
            const Call& call) { return restoreRevision(*history, limits, call, kNoRevision); });
    router.add("GET", "/api/trash", Access::SignedIn, withStore(listTrash));
    router.add("POST", "/api/trash/{id}/restore", Access::SignedIn, withStore(restoreFromTrash));
    router.add("DELETE", "/api/trash/{id}", Access::SignedIn, withStore(deleteFromTrash));
}

} // namespace lumora
