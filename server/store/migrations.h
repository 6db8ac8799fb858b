#pragma once

#include "sqlconnector.h"

#include <QSqlDatabase>
#include <QString>

namespace lumora {

// The newest schema version this build knows.
int latestSchemaVersion();

// Brings the schema of db up to targetVersion (the newest by default; an older one builds the
// databases that earlier versions left behind, for testing the later steps), one numbered step
// at a time, each in its own transaction. Safe when several server processes start on one
// database at once. Returns false and sets error when a step fails; the database then stays
// at the last version that applied completely.
bool migrateSchema(
    QSqlDatabase db, SqlBackend backend, QString* error, int targetVersion = latestSchemaVersion());

} // namespace lumora
