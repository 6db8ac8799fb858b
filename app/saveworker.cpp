#include "saveworker.h"

#include "apiclient.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QMutexLocker>
#include <QPromise>
#include <functional>
#include <memory>

namespace {

// Runs `work` on `pool` and returns its result, handling this thread's events meanwhile.
template<typename T> T awaitOn(QThreadPool& pool, std::function<T()> work)
{
    auto promise = std::make_shared<QPromise<T>>();
    const QFuture<T> future = promise->future();
    promise->start();
    pool.start([promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
    QFutureWatcher<T> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
    return future.result();
}

} // namespace

SaveWorker::SaveWorker(const EditJournal& journal)
    : m_journal(journal)
{
    // One thread keeps the queue in order.
    m_pool.setMaxThreadCount(1);
    m_network.setMaxThreadCount(1);
}

SaveWorker::~SaveWorker()
{
    m_pool.waitForDone();
    m_network.waitForDone();
}

SaveSnapshot SaveWorker::journal(SaveSnapshot snapshot)
{
    snapshot.generation = ++m_lastGeneration;
    const QString key = m_journal.fileFor(snapshot.service, snapshot.account, snapshot.diagramId);
    {
        const QMutexLocker lock(&m_mutex);
        m_newestQueued.insert(key, snapshot.generation);
    }
    m_pool.start([this, snapshot, key] {
        {
            const QMutexLocker lock(&m_mutex);
            if (m_newestQueued.value(key) != snapshot.generation)
                return;
        }
        journalUnlessNewer(snapshot, snapshot.records.nodesJson(), snapshot.records.edgesJson());
    });
    return snapshot;
}

QByteArray SaveWorker::body(const SaveSnapshot& snapshot, const QString& title)
{
    return awaitOn<QByteArray>(m_pool, [this, snapshot, title] {
        const QJsonArray nodes = snapshot.records.nodesJson();
        const QJsonArray edges = snapshot.records.edgesJson();
        // Its journal copy may have been skipped for a newer one still queued behind this body.
        journalUnlessNewer(snapshot, nodes, edges);
        return ApiClient::saveBody(title, nodes, edges);
    });
}

ApiResult<QJsonObject> SaveWorker::put(const QString& id, const QByteArray& body, qint64 baseRevision)
{
    const QNetworkRequest request = ApiClient::saveRequest(id, baseRevision);
    const ApiResult<QJsonObject> sent = awaitOn<ApiResult<QJsonObject>>(
        m_network, [request, body] { return ApiClient::sendSave(request, body); });
    if (sent.httpStatus != 401)
        return sent;
    return ApiClient().saveDiagramBody(id, body, baseRevision);
}

void SaveWorker::forget(const QString& service, const QString& account, const QString& diagramId)
{
    awaitOn<bool>(m_pool, [this, service, account, diagramId] {
        m_journal.remove(service, account, diagramId);
        return true;
    });
}

void SaveWorker::journalUnlessNewer(
    const SaveSnapshot& snapshot, const QJsonArray& nodes, const QJsonArray& edges)
{
    const QString key = m_journal.fileFor(snapshot.service, snapshot.account, snapshot.diagramId);
    if (m_journalled.value(key) >= snapshot.generation)
        return;
    m_journal.write({ snapshot.service, snapshot.account, snapshot.diagramId, snapshot.title,
        snapshot.baseRevision, nodes, edges });
    m_journalled.insert(key, snapshot.generation);
}
