#pragma once

#include "apicall.h"
#include "diagramrecords.h"
#include "editjournal.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <functional>

class QNetworkAccessManager;
class QNetworkRequest;

// The open diagram as one save sends it, taken on the window's thread. The records are
// implicitly shared, so taking a snapshot copies no node: the worker reads this copy while the
// window goes on editing its own.
struct SaveSnapshot {
    QString service; // Session::serviceAddress() when it was taken
    QString account;
    QString diagramId;
    QString title; // as the title field has it (empty stays empty)
    qint64 baseRevision = 0; // the revision the edits build on
    DiagramRecords records;
    quint64 generation = 0; // order of the snapshots of one window, set by SaveWorker::journal
};

// The heavy part of every save, away from the window's thread: the journal copies and the JSON
// of the request body on one worker thread, which runs it all in the order it was asked for, so
// a journal copy never replaces a newer one and a removal never comes before a copy asked for
// earlier; the upload on a thread of its own. Nothing here touches the window or the canvas, and
// nothing waits: results come back to the window's thread.
class SaveWorker : public QObject {
    Q_OBJECT
public:
    explicit SaveWorker(const EditJournal& journal);
    // Waits for the copies still queued: edits a window showed are on disk when it goes.
    ~SaveWorker() override;

    // Stamps the snapshot as the newest of its diagram and queues its journal copy; a copy
    // still queued when a newer snapshot of the same diagram arrives is skipped for it.
    SaveSnapshot journal(SaveSnapshot snapshot);
    // The request body of the snapshot stored under `title`, built once the journal holds this
    // snapshot or a newer one; `done` gets it in `context`'s thread.
    void body(const SaveSnapshot& snapshot, const QString& title, QObject* context,
        std::function<void(const QByteArray&)> done);
    // Removes a diagram's journal copy once every copy asked for before it is written; `done`
    // runs in `context`'s thread once it is gone.
    void forget(const QString& service, const QString& account, const QString& diagramId, QObject* context,
        std::function<void()> done = {});
    // PUT /api/diagrams/<id> with a body from body(), uploaded from the upload thread (Qt passes
    // an upload through the thread that sent it, chunk by chunk). A 401 asks the user to sign in
    // again, as every request does, and goes once more.
    ApiCall<QJsonObject> put(const QString& id, const QByteArray& body, qint64 baseRevision);

private:
    ApiCall<QJsonObject> upload(const QNetworkRequest& request, const QByteArray& body);
    // Worker thread only.
    void journalUnlessNewer(const SaveSnapshot& snapshot, const QJsonArray& nodes, const QJsonArray& edges);

    const EditJournal m_journal;
    quint64 m_lastGeneration = 0;
    // The newest snapshot queued for each diagram, shared with the worker.
    QMutex m_mutex;
    QHash<QString, quint64> m_newestQueued;
    // The newest snapshot on disk for each diagram; the worker's alone.
    QHash<QString, quint64> m_journalled;
    QThreadPool m_pool;
    // Apart from m_pool, so that journal copies of new edits need not wait for an upload.
    QThread m_uploadThread;
    QNetworkAccessManager* m_uploads;
};
