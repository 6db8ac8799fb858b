#include "store.h"

#include "migrations.h"
#include "sqlstore.h"

#include <QDateTime>

#include <chrono>

namespace lumora {

qint64 nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QString isoTime(qint64 micros)
{
    return QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC).toString(Qt::ISODateWithMs);
}

std::unique_ptr<Store> openStore(const QString& database, const QString& dataDir, QString* error)
{
    std::unique_ptr<SqlConnector> connector = SqlConnector::fromSetting(database, dataDir, error);
    if (!connector)
        return nullptr;
    const QString description = connector->description();
    auto store = std::make_unique<SqlStore>(std::move(connector));
    QSqlDatabase db = store->connector().connection();
    if (!migrateSchema(db, store->connector().backend(), error)) {
        *error = QStringLiteral("%1 (%2)").arg(*error, description);
        return nullptr;
    }
    return store;
}

} // namespace lumora
