#include "usagelimits.h"

#include <QLocale>

namespace lumora {

namespace {

QString size(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat);
}

} // namespace

UsageLimits::UsageLimits(Store& store, const LimitSettings& settings)
    : m_store(store)
    , m_settings(settings)
{ }

LimitVerdict UsageLimits::checkRecords(qsizetype nodes, qsizetype edges) const
{
    if (nodes + edges <= m_settings.maxRecordsPerDiagram)
        return {};
    return { LimitVerdict::Kind::TooLarge,
        QStringLiteral("The diagram has %1 nodes and edges; this service keeps at most %2 in one diagram.")
            .arg(nodes + edges)
            .arg(m_settings.maxRecordsPerDiagram) };
}

LimitVerdict UsageLimits::checkPages(qsizetype pages) const
{
    if (pages <= m_settings.maxPagesPerImport)
        return {};
    return { LimitVerdict::Kind::TooLarge,
        QStringLiteral("The file has %1 pages; at most %2 can be imported at once.")
            .arg(pages)
            .arg(m_settings.maxPagesPerImport) };
}

LimitVerdict UsageLimits::writeWithinQuota(const QString& ownerId, const std::function<StoreStatus()>& write)
{
    LimitVerdict verdict;
    StoreStatus written = StoreStatus::Failed;
    const StoreStatus step = m_store.lockedForUser(ownerId, [&] {
        const Stored<qint64> before = m_store.storedBytes(ownerId);
        if (!before.ok())
            return before.status;
        if ((written = write()) != StoreStatus::Ok)
            return written;
        const Stored<qint64> after = m_store.storedBytes(ownerId);
        if (!after.ok())
            return after.status;
        // A write that frees room or takes none is never refused, even over the quota: that
        // is how a user gets back under it.
        if (after.value > before.value)
            verdict = storageVerdict(before.value, after.value - before.value);
        return verdict.within() ? StoreStatus::Ok : StoreStatus::Conflict;
    });
    if (written == StoreStatus::Ok && verdict.within() && step != StoreStatus::Ok)
        return { LimitVerdict::Kind::Unavailable, {} };
    return verdict;
}

LimitVerdict UsageLimits::storageVerdict(qint64 usedBytes, qint64 addedBytes) const
{
    if (usedBytes + addedBytes <= m_settings.quotaBytes)
        return {};
    return { LimitVerdict::Kind::OverQuota,
        QStringLiteral("Your storage is full: your diagrams and drive files take %1 of the %2 you have, and "
                       "this needs %3 more. Deleted diagrams and the history of every diagram count too: "
                       "delete some diagrams or drive files, empty them from the trash and try again.")
            .arg(size(usedBytes), size(m_settings.quotaBytes),
                size(usedBytes + addedBytes - m_settings.quotaBytes)) };
}

LimitVerdict UsageLimits::startConversion(const QString& userId, Conversion kind)
{
    const bool isImport = kind == Conversion::Import;
    const int places = isImport ? m_settings.importsPerUser : m_settings.exportsPerUser;
    std::lock_guard<std::mutex> lock(m_mutex);
    int& running = (isImport ? m_imports : m_exports)[userId];
    if (running >= places)
        return { LimitVerdict::Kind::Busy,
            (isImport ? QStringLiteral("You have %1 imports under way; please wait until one has finished.")
                      : QStringLiteral("You have %1 exports under way; please wait until one has finished."))
                .arg(places) };
    ++running;
    return {};
}

void UsageLimits::finishConversion(const QString& userId, Conversion kind)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QHash<QString, int>& counts = kind == Conversion::Import ? m_imports : m_exports;
    const auto it = counts.find(userId);
    if (it != counts.end() && --it.value() <= 0)
        counts.erase(it);
}

ConversionPlace::ConversionPlace(UsageLimits& limits, const QString& userId, Conversion kind)
    : m_limits(limits)
    , m_userId(userId)
    , m_kind(kind)
    , m_verdict(limits.startConversion(userId, kind))
{ }

ConversionPlace::~ConversionPlace()
{
    if (m_verdict.within())
        m_limits.finishConversion(m_userId, m_kind);
}

} // namespace lumora
