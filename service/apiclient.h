#pragma once

#include "apicall.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkRequest>

class QNetworkAccessManager;
#include <QString>

// The diagram service's storage, drive and Visio conversion. Every operation sends one request
// and returns at once; its ApiCall reports the result once the reply is complete (or the
// transfer time-out of Session::transferTimeoutMs has passed). Nothing waits.
//
// Every operation reports how it ended (ApiStatus: `ok` is false for a transport error, a
// time-out or an HTTP status of 400 and above) besides its value. Identifiers are sent as one
// percent-encoded path segment; an empty id, "." or ".." fails at once without a request.
class ApiClient {
public:
    // GET /api/me: the reply object.
    ApiCall<QJsonObject> me() const;
    // POST /api/auth/logout, empty body: the service revokes the token the request carries. A 401
    // is its answer: it never asks for a sign-in.
    ApiCall<QJsonObject> logout() const;
    // GET /api/diagrams: the reply's "diagrams" array (empty when missing or not an array).
    ApiCall<QJsonArray> listDiagrams() const;
    // POST /api/diagrams {"title"}: the reply, with the new diagram's "id" and "title".
    ApiCall<QJsonObject> createDiagram(const QString& title) const;
    // GET /api/diagrams/<id>: the reply, with "title", "nodes" and "edges".
    ApiCall<QJsonObject> getDiagram(const QString& id) const;
    // PUT /api/diagrams/<id> {"title", "nodes", "edges"}, with If-Match: "<baseRevision>" when
    // baseRevision is above 0: the service then stores it only over that revision and answers
    // 412 {"detail", "revision"} when the diagram has moved on. The reply; its revision is
    // revisionOf(reply).
    ApiCall<QJsonObject> saveDiagram(const QString& id, const QString& title, const QJsonArray& nodes,
        const QJsonArray& edges, qint64 baseRevision = 0) const;
    // The same PUT with a body made by saveBody, which needs no event loop and so can be built
    // on another thread.
    ApiCall<QJsonObject> saveDiagramBody(
        const QString& id, const QByteArray& body, qint64 baseRevision = 0) const;
    static QByteArray saveBody(const QString& title, const QJsonArray& nodes, const QJsonArray& edges);
    // saveDiagramBody in two halves, so that a large upload can leave the window's thread:
    // saveRequest reads the sign-in, on the window's thread (its URL is empty when the id or the
    // address rules the request out); sendSave sends it from `manager`, in the manager's thread,
    // which must run an event loop. A 401 comes back as it is, without asking the user to sign
    // in again (see whenSignedInAgain).
    static QNetworkRequest saveRequest(const QString& id, qint64 baseRevision);
    static ApiCall<QJsonObject> sendSave(
        QNetworkAccessManager& manager, const QNetworkRequest& request, const QByteArray& body);
    // DELETE /api/diagrams/<id>.
    ApiCall<QJsonObject> deleteDiagram(const QString& id) const;
    // GET /api/diagrams/drive/files: the reply's "files" array (empty when missing or not an array).
    ApiCall<QJsonArray> driveFiles() const;
    // POST /api/diagrams/drive/save/<id>, empty body.
    ApiCall<QJsonObject> driveSave(const QString& id) const;
    // POST /api/diagrams/drive/import {"file_id"}: the reply, with the new diagram's "id" and "title".
    ApiCall<QJsonObject> driveImport(const QString& fileId) const;
    // GET /api/diagrams/<id>/export.vsdx: the reply body as received (the .vsdx file when `ok`).
    ApiCall<QByteArray> exportVsdx(const QString& id) const;
    // POST /api/diagrams/import/vsdx, one multipart part "file" named `fileName`: the reply, with
    // the new diagram's "id" and "title".
    ApiCall<QJsonObject> importVsdx(const QByteArray& data, const QString& fileName) const;
    // POST /api/diagrams/import/drawio, likewise with a draw.io file; a refusal's reply carries
    // the reason in "detail".
    ApiCall<QJsonObject> importDrawio(const QByteArray& data, const QString& fileName) const;

    // GET /api/diagrams/<id>/revisions?before=<before>&limit=<limit> (no `before` when it is 0):
    // the kept revisions older than `before`, newest first, each {"revision", "title",
    // "node_count", "saved_at", "client"}.
    ApiCall<QJsonArray> revisions(const QString& id, qint64 before, int limit) const;
    // GET /api/diagrams/<id>/revisions/<revision>: that revision's "title", "nodes" and "edges".
    ApiCall<QJsonObject> revision(const QString& id, qint64 revision) const;
    // POST /api/diagrams/<id>/revisions/<revision>/restore, with If-Match: "<baseRevision>"
    // when baseRevision is above 0:
    // makes that revision's document the newest revision (412 when the diagram has moved on).
    ApiCall<QJsonObject> restoreRevision(const QString& id, qint64 revision, qint64 baseRevision) const;

    // The diagram revision a reply names: its "revision" member, else its ETag; 0 when neither.
    static qint64 revisionOf(const ApiResult<QJsonObject>& reply);

    // `method` ("GET", "POST", "PUT", "DELETE") to base address + `path`, with `body` as JSON
    // when not null; the reply parsed as an object (empty when it is not one).
    ApiCall<QJsonObject> reqObj(const char* method, const QString& path, const QJsonObject* body) const;
};
