#include "routes.h"

#include "diagramdocument.h"
#include "drawioroutes.h"
#include "revisionroutes.h"
#include "vsdxroutes.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

const QString kNoDiagram = QStringLiteral("There is no such diagram.");

Reply listDiagrams(Store& store, const Call& call)
{
    const Stored<QList<DiagramSummary>> list = store.diagrams(call.userId);
    if (!list.ok())
        return storeFailure(list.status, kNoDiagram);
    QJsonArray diagrams;
    for (const DiagramSummary& d : list.value)
        diagrams.append(QJsonObject { { "id", d.id }, { "title", d.title }, { "node_count", d.nodeCount },
            { "updated_at", isoTime(d.updatedAt) } });
    return jsonReply(200, QJsonObject { { "diagrams", diagrams } });
}

Reply createDiagram(Store& store, UsageLimits& limits, const Call& call)
{
    QJsonObject body;
    Reply reply;
    if (!readJsonBody(call, &body, &reply))
        return reply;
    QString title;
    if (const QString error = readTitle(body, &title); !error.isEmpty())
        return errorReply(400, error);
    Stored<Diagram> created;
    const LimitVerdict storage = limits.writeWithinQuota(
        call.userId, [&] { return (created = store.createDiagram(call.userId, title, {}, {})).status; });
    if (!storage.within())
        return limitReply(storage);
    if (!created.ok())
        return storeFailure(created.status, kNoDiagram);
    return jsonReply(201, QJsonObject { { "id", created.value.id }, { "title", created.value.title } });
}

Reply getDiagram(Store& store, const Call& call)
{
    const Stored<Diagram> d = store.diagram(call.userId, call.params.value(0));
    if (!d.ok())
        return storeFailure(d.status, kNoDiagram);
    Reply reply = jsonReply(200,
        QJsonObject { { "id", d.value.id }, { "title", d.value.title }, { "nodes", d.value.nodes },
            { "edges", d.value.edges }, { "updated_at", isoTime(d.value.updatedAt) },
            { "revision", d.value.revision } });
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
    if (!readIfMatch(call, &condition, &reply))
        return reply;
    CheckedSave body;
    if (const QString error = checkSaveBody(document, &body); !error.isEmpty())
        return errorReply(400, error);
    if (const LimitVerdict records = limits.checkRecords(body.nodes, body.edges); !records.within())
        return limitReply(records);
    const QString id = call.params.value(0);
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
    const ConversionPlace place(limits, call.userId, Conversion::Export);
    if (!place.verdict().within())
        return limitReply(place.verdict());
    const Stored<Diagram> d = store.diagram(call.userId, call.params.value(0));
    if (!d.ok())
        return storeFailure(d.status, kNoDiagram);
    return exportDiagramAsVsdx(d.value);
}

// The uploaded file of an import: the multipart part "file"; null (and reply filled) when
// the request has none.
const FormPart* uploadedFile(const Call& call, Reply* reply)
{
    const FormPart* file = call.request.formPart("file");
    if (!file)
        *reply = errorReply(400,
            QStringLiteral(
                "The member \"file\" is missing: send the drawing as multipart form data in a part "
                "named \"file\"."));
    return file;
}

Reply importVsdx(Store& store, UsageLimits& limits, const Call& call)
{
    const ConversionPlace place(limits, call.userId, Conversion::Import);
    if (!place.verdict().within())
        return limitReply(place.verdict());
    Reply missing;
    const FormPart* file = uploadedFile(call, &missing);
    return file ? importVsdxAsDiagram(store, limits, call.userId, file->content, file->fileName) : missing;
}

Reply importDrawio(Store& store, UsageLimits& limits, const Call& call)
{
    const ConversionPlace place(limits, call.userId, Conversion::Import);
    if (!place.verdict().within())
        return limitReply(place.verdict());
    Reply missing;
    const FormPart* file = uploadedFile(call, &missing);
    return file ? importDrawioAsDiagram(store, limits, call.userId, file->content, file->fileName) : missing;
}

} // namespace

void addDiagramRoutes(
    Router& router, Store& store, UsageLimits& limits, const std::shared_ptr<DiagramHistory>& history)
{
    using Access = Router::Access;
    const auto bind = [&store](Reply (*handler)(Store&, const Call&)) {
        return [&store, handler](const Call& call) { return handler(store, call); };
    };
    const auto bindLimited = [&store, &limits](Reply (*handler)(Store&, UsageLimits&, const Call&)) {
        return [&store, &limits, handler](const Call& call) { return handler(store, limits, call); };
    };
    router.add("GET", "/api/diagrams", Access::SignedIn, bind(listDiagrams));
    router.add("POST", "/api/diagrams", Access::SignedIn, bindLimited(createDiagram));
    router.add("POST", "/api/diagrams/import/vsdx", Access::SignedIn, bindLimited(importVsdx),
        RouteCost::Conversion);
    router.add("POST", "/api/diagrams/import/drawio", Access::SignedIn, bindLimited(importDrawio),
        RouteCost::Conversion);
    router.add("GET", "/api/diagrams/{id}", Access::SignedIn, bind(getDiagram));
    router.add("PUT", "/api/diagrams/{id}", Access::SignedIn,
        [history, &limits](const Call& call) { return saveDiagram(*history, limits, call); });
    router.add("DELETE", "/api/diagrams/{id}", Access::SignedIn, bind(deleteDiagram));
    router.add("GET", "/api/diagrams/{id}/export.vsdx", Access::SignedIn, bindLimited(exportVsdx),
        RouteCost::Conversion);
}
