/*
 * Moves the costly parts of a save off the caller's thread. Journal copies, request bodies and
 * journal removals run on a one-thread pool, so they execute in the order they were asked for.
 * Uploads go through a network manager that lives on its own thread. journal() stamps each
 * snapshot with a rising generation and records it under the mutex, so a queued copy can see that
 * a newer one for the same file is waiting and skip itself. journalUnlessNewer keeps a per-file
 * record of the newest generation written, and results reach the caller's context through queued
 * calls.
 */
#include "saveworker.h"

#include "apiclient.h"
#include "request.h"

#include <QMutexLocker>
#include <QNetworkAccessManager>

namespace {

// Runs `work` on `pool` and hands its result to `done` in `context`'s thread.
template<typename T>
void runOn(QThreadPool& pool, std::function<T()> work, QObject* context, std::function<void(const T&)> done)
{
    // `work` and `done` are moved into the task, so the pool owns them until it runs.
    pool.start([work = std::move(work), context, done = std::move(done)] {
        const T result = work();
        // The result is copied into the posted functor so it outlives the pool task; the queued
        // connection makes `done` run in the thread that `context` lives in.
        QMetaObject::invokeMethod(
            context, [done, result] { done(result); }, Qt::QueuedConnection);
    });
}

} // namespace

SaveWorker::SaveWorker(const EditJournal& journal)
    : m_journal(journal)
    , m_uploads(new QNetworkAccessManager)
{
    // One thread keeps the queue in order.
    m_pool.setMaxThreadCount(1);
    // The manager is created without a parent, which moveToThread requires; from here on, its
    // requests and replies belong to m_uploadThread.
    m_uploads->moveToThread(&m_uploadThread);
    m_uploadThread.start();
}

SaveWorker::~SaveWorker()
{
    // This must come first: queued tasks use m_journal, m_journalled and m_mutex, which die with
    // this object.
    m_pool.waitForDone();
    // An upload under way is abandoned with its manager.
    QMetaObject::invokeMethod(
        m_uploads, [uploads = m_uploads] { delete uploads; }, Qt::BlockingQueuedConnection);
    // The blocking delete needs the upload thread's event loop, so the thread is stopped only
    // after it.
    m_uploadThread.quit();
    m_uploadThread.wait();
}

SaveSnapshot SaveWorker::journal(SaveSnapshot snapshot)
{
    // Generations start at 1, above the 0 that value() gives for a file not yet written.
    // m_lastGeneration is not guarded by the mutex, so journal() must be called from one thread.
    snapshot.generation = ++m_lastGeneration;
    const QString key = m_journal.fileFor(snapshot.service, snapshot.account, snapshot.diagramId);
    {
        const QMutexLocker lock(&m_mutex);
        m_newestQueued.insert(key, snapshot.generation);
    }
    m_pool.start([this, snapshot, key] {
        {
            const QMutexLocker lock(&m_mutex);
            // If snapshots 5 and 6 of one diagram are both queued, task 5 finds 6 here and
            // returns, so only 6 builds JSON and writes.
            if (m_newestQueued.value(key) != snapshot.generation)
                return;
        }
        journalUnlessNewer(snapshot, snapshot.records.nodesJson(), snapshot.records.edgesJson());
    });
    return snapshot;
}

void SaveWorker::body(const SaveSnapshot& snapshot, const QString& title, QObject* context,
    std::function<void(const QByteArray&)> done)
{
    // Because the pool has one thread, the body is built after every journal task queued before
    // it.
    runOn<QByteArray>(
        m_pool,
        [this, snapshot, title] {
            const QJsonArray nodes = snapshot.records.nodesJson();
            const QJsonArray edges = snapshot.records.edgesJson();
            // Its journal copy may have been skipped for a newer one still queued behind this body.
            journalUnlessNewer(snapshot, nodes, edges);
            return ApiClient::saveBody(title, nodes, edges);
        },
        context, std::move(done));
}

ApiCall<QJsonObject> SaveWorker::upload(const QNetworkRequest& request, const QByteArray& body)
{
    ApiCall<QJsonObject> call;
    QMetaObject::invokeMethod(
        m_uploads,
        [uploads = m_uploads, call, request, body] {
            ApiClient::sendSave(*uploads, request, body)
                .then(uploads, [call](const ApiResult<QJsonObject>& sent) { call.finish(sent); });
        },
        Qt::QueuedConnection);
    return call;
}

ApiCall<QJsonObject> SaveWorker::put(const QString& id, const QByteArray& body, qint64 baseRevision)
{
    const QNetworkRequest request = ApiClient::saveRequest(id, baseRevision);
    ApiCall<QJsonObject> saved;
    upload(request, body).then(this, [=](const ApiResult<QJsonObject>& sent) {
        whenSignedInAgain(sent, request, RenewalPrompt::UnlessDeclined, this, [=](bool again) {
            if (!again) {
                // With no retry, the first reply, success or failure, is passed through unchanged.
                saved.finish(sent);
                return;
            }
            // The retry rebuilds the request from id and baseRevision but reuses the body, and its
            // result is passed on as is, so one put() uploads at most twice.
            upload(ApiClient::saveRequest(id, baseRevision), body)
                .then(this, [saved](const ApiResult<QJsonObject>& resent) { saved.finish(resent); });
        });
    });
    return saved;
}

void SaveWorker::forget(const QString& service, const QString& account, const QString& diagramId,
    QObject* context, std::function<void()> done)
{
    // This runs on the same pool, so the removal follows every copy queued earlier. The true is
    // returned only because runOn needs a value to hand on.
    runOn<bool>(
        m_pool,
        [this, service, account, diagramId] {
            m_journal.remove(service, account, diagramId);
            return true;
        },
        context,
        [done = std::move(done)](bool) {
            // `done` defaults to empty.
            if (done)
                done();
        });
}

void SaveWorker::journalUnlessNewer(
    const SaveSnapshot& snapshot, const QJsonArray& nodes, const QJsonArray& edges)
{
    const QString key = m_journal.fileFor(snapshot.service, snapshot.account, snapshot.diagramId);
    // Runs only on the pool thread, so m_journalled needs no lock. If 7 is already on disk, a
    // later call for snapshot 6 returns here and leaves 7 in place.
    if (m_journalled.value(key) >= snapshot.generation)
        return;
    m_journal.write({ snapshot.service, snapshot.account, snapshot.diagramId, snapshot.title,
        snapshot.baseRevision, nodes, edges });
    // Recorded only after the write, so the check above compares with what is on disk.
    m_journalled.insert(key, snapshot.generation);
}
