#include "revisionretention.h"

#include <QSet>

namespace lumora {

QList<qint64> revisionsToThin(
    const QList<RevisionInfo>& history, qint64 now, const RetentionSettings& settings)
{
    const qint64 youngUntil = settings.everyRevisionDays * kMicrosPerDay;
    const qint64 hourlyUntil = settings.hourlyDays * kMicrosPerDay;
    QSet<qint64> hoursKept;
    QSet<qint64> daysKept;
    QList<qint64> removed;
    for (qsizetype i = history.size() - 1; i >= 0; --i) {
        const RevisionInfo& revision = history.at(i);
        const qint64 age = now - revision.savedAt;
        if (age < youngUntil)
            continue;
        QSet<qint64>& kept = age < hourlyUntil ? hoursKept : daysKept;
        const qint64 bucket = revision.savedAt / (age < hourlyUntil ? kMicrosPerHour : kMicrosPerDay);
        const bool newest = i == history.size() - 1;
        if (kept.contains(bucket) && !newest)
            removed.prepend(revision.revision);
        kept.insert(bucket);
    }
    return removed;
}

} // namespace lumora
