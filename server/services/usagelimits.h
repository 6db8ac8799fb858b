#pragma once

#include "store.h"

#include <QHash>
#include <QString>

#include <functional>
#include <mutex>

namespace lumora {

struct LimitSettings {
    int maxRecordsPerDiagram = 100000; // nodes and edges together
    qint64 quotaBytes = qint64(1) << 30; // diagrams (with history and trash) and drive files of one user
    int exportsPerUser = 2; // running at once in one server process
    int importsPerUser = 2; // running at once in one server process
    int maxPagesPerImport = 200; // each page of an imported file becomes a diagram
    // What the compressed pages of an imported file may unpack to, all together; the server
    // keeps it within its body limit, so packing buys no room over a plain upload.
    qint64 maxUnpackedImportBytes = qint64(64) << 20;
};

// Whether a request stays within the limits, and if not, which one it passes.
struct LimitVerdict {
    enum class Kind { Within, TooLarge, OverQuota, Busy, Unavailable };
    Kind kind = Kind::Within;
    QString detail; // one sentence for the user; empty when Within

    bool within() const { return kind == Kind::Within; }
};

// Work that turns a drawing from one format into another: seconds of a worker and memory by
// the drawing's size.
enum class Conversion { Import, Export };

// The bounds on what one user may keep and ask for at once, so that no account can take
// the service's disk, memory or workers for itself.
class UsageLimits {
public:
    UsageLimits(Store& store, const LimitSettings& settings);

    LimitVerdict checkRecords(qsizetype nodes, qsizetype edges) const;
    LimitVerdict checkPages(qsizetype pages) const;
    // Runs write (answering Ok when it stored something) and keeps what it wrote only when
    // it leaves ownerId within the quota, or takes no more room than before. The count and
    // the write are one step for the user, so writes racing each other cannot both pass on
    // the same free room. Unavailable when the step could not be kept although write
    // succeeded; Within whenever write itself failed.
    LimitVerdict writeWithinQuota(const QString& ownerId, const std::function<StoreStatus()>& write);

    // Takes one of the user's places for conversions of kind; Busy when all are taken. Every
    // place taken is given back with finishConversion.
    LimitVerdict startConversion(const QString& userId, Conversion kind);
    void finishConversion(const QString& userId, Conversion kind);

    const LimitSettings& settings() const { return m_settings; }

private:
    LimitVerdict storageVerdict(qint64 usedBytes, qint64 addedBytes) const;

    Store& m_store;
    LimitSettings m_settings;
    std::mutex m_mutex;
    QHash<QString, int> m_exports;
    QHash<QString, int> m_imports;
};

// Holds a conversion place for the scope it lives in.
class ConversionPlace {
public:
    ConversionPlace(UsageLimits& limits, const QString& userId, Conversion kind);
    ~ConversionPlace();
    ConversionPlace(const ConversionPlace&) = delete;
    ConversionPlace& operator=(const ConversionPlace&) = delete;

    const LimitVerdict& verdict() const { return m_verdict; }

private:
    UsageLimits& m_limits;
    QString m_userId;
    Conversion m_kind;
    LimitVerdict m_verdict;
};

} // namespace lumora
