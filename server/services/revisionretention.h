#pragma once

#include "store.h"

#include <QList>

namespace lumora {

// How long the history keeps what: every revision while young, then one an hour, then one a
// day; and how long a deleted diagram waits in the trash.
struct RetentionSettings {
    int everyRevisionDays = 7;
    int hourlyDays = 30;
    int trashDays = 30;
};

constexpr qint64 kMicrosPerHour = 3600LL * 1000 * 1000;
constexpr qint64 kMicrosPerDay = 24 * kMicrosPerHour;

// The revisions of history (oldest first) that thinning removes at time now: of each hour
// (then each day) past the young period only the newest stays. The newest revision always
// stays, however old.
QList<qint64> revisionsToThin(
    const QList<RevisionInfo>& history, qint64 now, const RetentionSettings& settings);

} // namespace lumora
