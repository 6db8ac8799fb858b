#pragma once

#include "apiresult.h"
#include "diagramrecords.h"
#include "editjournal.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QThreadPool>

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
// of the request body. One worker thread runs it all in the order it was asked for, so a journal
// copy never replaces a newer one and a removal never comes before a copy asked for earlier.
// Nothing here touches the window or the canvas.
class SaveWorker {
public:
    explicit SaveWorker(const EditJournal& journal);
    // Waits for the copies still queued: edits a window showed are on disk when it goes.
    ~SaveWorker();

    // Stamps the snapshot as the newest of its diagram and queues its journal copy; a copy
    // still queued when a newer snapshot of the same diagram arrives is skipped for it.
    SaveSnapshot journal(SaveSnapshot snapshot);
    // The request body of the snapshot stored under `title`, built once the journal holds this
    // snapshot or a newer one. Waits in a local event loop, so input is handled meanwhile.
    QByteArray body(const SaveSnapshot& snapshot, const QString& title);
    // Removes a diagram's journal copy once every copy asked for before it is written; waits
    // for that in a local event loop.
    void forget(const QString& service, const QString& account, const QString& diagramId);
    // PUT /api/diagrams/<id> with a body from body(), uploaded from a thread of its own (Qt
    // passes an upload through the thread that sent it, chunk by chunk) while this one waits in
    // a local event loop. A 401 is sent again the ordinary way, which asks the user to sign in.
    ApiResult<QJsonObject> put(const QString& id, const QByteArray& body, qint64 baseRevision);

private:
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
    QThreadPool m_network;
};
