/*
 * Serves the desktop app's diagram API: list, create, read, save, move to trash, export to Visio
 * and import from Visio or draw.io uploads. Writes that add data pass through UsageLimits quota
 * checks. Conversions first take a ConversionPlace, and a refused place ends the request with
 * limitReply. Saves go through the shared DiagramHistory, which keeps each accepted save as a
 * revision and honours If-Match. listDiagrams is also used by the account page, which gets an
 * extra "history" flag.
 */
#include "routes.h"

#include "conversions.h"
#include "diagramdocument.h"
#include "replies.h"
#include "revisionroutes.h"

#include <QJsonArray>
#include <QJsonObject>

namespace lumora {

namespace {

// Detail handed to storeFailure by each diagram lookup here.
const QString kNoDiagram = QStringLiteral("There is no such diagram.");

Reply createDiagram(Store& store, UsageLimits& limits, const Call& call)
{
    QJsonObject body;
    Reply reply;
    if (!readJsonBody(call, &body, &reply))
        return reply;
    QString title;
    if (const QString error = readTitle(body, &title); !error.isEmpty())
        return errorReply(400, error);
    Stored<StoredDiagram> created;
    // writeWithinQuota runs the lambda, which stores its result in created. The quota verdict is
    // checked first; only then does created's status decide between success and a store failure.
    const LimitVerdict storage = limits.writeWithinQuota(
        call.userId, [&] { return (created = store.createDiagram(call.userId, title, {}, {})).status; });
    if (!storage.within())
        return limitReply(storage);
    if (!created.ok())
        return storeFailure(created.status, kNoDiagram);
    // A new diagram starts with empty nodes and edges, so only its id and title are returned.
    return jsonReply(201, QJsonObject { { "id", created.value.id }, { "title", created.value.title } });
}

Reply getDiagram(Store& store, const Call& call)
{
    const Stored<StoredDiagram> d = store.diagram(call.userId, call.params.value(0));
    if (!d.ok())
        return storeFailure(d.status, kNoDiagram);
    Reply reply = jsonReply(200,
        QJsonObject { { "id", d.value.id }, { "title", d.value.title }, { "nodes", d.value.nodes },
            { "edges", d.value.edges }, { "updated_at", isoTime(d.value.updatedAt) },
            { "revision", d.value.revision } });
    // The ETag carries the revision, which a later save can name in If-Match.
    reply.headers.emplace_back("ETag", revisionTag(d.value.revision));
    return reply;
}

// Every accepted save is kept as a revision; with If-Match only on the revision it names.
Reply saveDiagram(DiagramHistory& history, UsageLimits& limits, const Call& call)
{
    // The body is stored as it came once checked: writing it out again would only cost
    // time and change nothing.
    const QByteArray& document = call.request.body();
    RevisionCondition condition;
    Reply reply;
    // The If-Match condition is read before the body is parsed, so a malformed header is refused
    // without the checking cost.
    if (!readIfMatch(call, &condition, &reply))
        return reply;
    CheckedSave body;
    if (const QString error = checkSaveBody(document, &body); !error.isEmpty())
        return errorReply(400, error);
    // Node and edge counts are checked against limits before any storage quota or write.
    if (const LimitVerdict records = limits.checkRecords(body.nodes, body.edges); !records.within())
        return limitReply(records);
    const QString id = call.params.value(0);
    // The lambda runs inside saveWithinQuota with a commit guard; body.title and the node count
    // come from checkSaveBody, while the stored document is the raw body.
    return saveWithinQuota(
        limits, call, id,
        [&](const DiagramHistory::CommitGuard& guard) {
            return history.save(call.userId, id, body.title, document, int(body.nodes), condition,
                clientLabel(call), nowMicros(), guard);
        },
        kNoDiagram);
}

Reply deleteDiagram(Store& store, const Call& call)
{
    // Kept in the trash for a while: a deletion is one click and often a mistake.
    const StoreStatus status = store.moveToTrash(call.userId, call.params.value(0));
    if (status != StoreStatus::Ok)
        return storeFailure(status, kNoDiagram);
    return emptyReply(204);
}

Reply exportVsdx(Store& store, UsageLimits& limits, const Call& call)
{
    // The place is taken before the diagram is loaded and held in this local until the reply is
    // built; a refused verdict ends the request at once.
    const ConversionPlace place(limits, call.userId, Conversion::Export);
    if (!place.verdict().within())
        return limitReply(place.verdict());
    const Stored<StoredDiagram> d = store.diagram(call.userId, call.params.value(0));
    if (!d.ok())
        return storeFailure(d.status, kNoDiagram);
    Reply reply;
    reply.body = vsdxOfDiagram(d.value);
    // An empty body means the conversion failed; it is answered 500.
    if (reply.body.isEmpty())
        return errorReply(500, QStringLiteral("The diagram could not be converted to a Visio drawing."));
    reply.contentType = "application/vnd.ms-visio.drawing";
    // A blank or whitespace-only title gives "diagram.vsdx"; otherwise the trimmed title is used,
    // e.g. " Plan " gives "Plan.vsdx".
    const QString title = d.value.title.trimmed();
    reply.headers.emplace_back(
        "Content-Disposition", attachment((title.isEmpty() ? QStringLiteral("diagram") : title) + ".vsdx"));
    return reply;
}

// The uploaded file of an import: the multipart part "file"; null (and reply filled) when
// the request has none.
const FormPart* uploadedFile(const Call& call, Reply* reply)
{
    const FormPart* file = call.request.formPart("file");
    // When null is returned, reply holds a 400 explaining the expected part.
    if (!file)
        *reply = errorReply(400,
            QStringLiteral(
                "The member \"file\" is missing: send the drawing as multipart form data in a part "
                "named \"file\"."));
    return file;
}

Reply importVsdxUpload(Store& store, UsageLimits& limits, const Call& call)
{
    const ConversionPlace place(limits, call.userId, Conversion::Import);
    if (!place.verdict().within())
        return limitReply(place.verdict());
    Reply missing;
    const FormPart* file = uploadedFile(call, &missing);
    // Both imports take an Import place before reading the upload, so a request over its limit is
    // refused before any parsing.
    return file ? importReply(importVsdx(store, limits, call.userId, file->content, file->fileName))
                : missing;
}

Reply importDrawioUpload(Store& store, UsageLimits& limits, const Call& call)
{
    const ConversionPlace place(limits, call.userId, Conversion::Import);
    if (!place.verdict().within())
        return limitReply(place.verdict());
    Reply missing;
    const FormPart* file = uploadedFile(call, &missing);
    return file ? importReply(importDrawio(store, limits, call.userId, file->content, file->fileName))
                : missing;
}

} // namespace

Reply listDiagrams(Store& store, const Call& call, ListFor audience)
{
    const Stored<QList<DiagramSummary>> list = store.diagrams(call.userId);
    if (!list.ok())
        return storeFailure(list.status, kNoDiagram);
    QJsonArray diagrams;
    for (const DiagramSummary& d : list.value)
        diagrams.append(QJsonObject { { "id", d.id }, { "title", d.title }, { "node_count", d.nodeCount },
            { "updated_at", isoTime(d.updatedAt) } });
    QJsonObject answer { { "diagrams", diagrams } };
    // Only the account page's list carries "history": true; the app's answer has just "diagrams".
    if (audience == ListFor::AccountPage)
        answer.insert("history", true);
    return jsonReply(200, answer);
}

void addDiagramRoutes(
    Router& router, Store& store, UsageLimits& limits, const std::shared_ptr<DiagramHistory>& history)
{
    using Access = Router::Access;
    // bind and bindLimited adapt plain handler functions to RouteHandler lambdas that hold store
    // and limits by reference, so both must outlive the router.
    const auto bind = [&store](Reply (*handler)(Store&, const Call&)) {
        return [&store, handler](const Call& call) { return handler(store, call); };
    };
    const auto bindLimited = [&store, &limits](Reply (*handler)(Store&, UsageLimits&, const Call&)) {
        return [&store, &limits, handler](const Call& call) { return handler(store, limits, call); };
    };
    router.add("GET", "/api/diagrams", Access::SignedIn,
        [&store](const Call& call) { return listDiagrams(store, call, ListFor::App); });
    router.add("POST", "/api/diagrams", Access::SignedIn, bindLimited(createDiagram));
    router.add("POST", "/api/diagrams/import/vsdx", Access::SignedIn, bindLimited(importVsdxUpload),
        RouteCost::Conversion);
    router.add("POST", "/api/diagrams/import/drawio", Access::SignedIn, bindLimited(importDrawioUpload),
        RouteCost::Conversion);
    router.add("GET", "/api/diagrams/{id}", Access::SignedIn, bind(getDiagram));
    router.add("PUT", "/api/diagrams/{id}", Access::SignedIn,
        [history, &limits](const Call& call) { return saveDiagram(*history, limits, call); });
    router.add("DELETE", "/api/diagrams/{id}", Access::SignedIn, bind(deleteDiagram));
    router.add("GET", "/api/diagrams/{id}/export.vsdx", Access::SignedIn, bindLimited(exportVsdx),
        RouteCost::Conversion);
}

} // namespace lumora
