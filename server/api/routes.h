#pragma once

#include "auth.h"
#include "diagramhistory.h"
#include "downloadlinks.h"
#include "router.h"
#include "store.h"
#include "usagelimits.h"

#include <memory>

namespace lumora {

// The service's route groups; each adds its routes to the router. The routes that save or
// read revisions share one history, which lives as long as any of them.
void addAccountRoutes(Router& router, Store& store, Auth& auth);
void addDiagramRoutes(
    Router& router, Store& store, UsageLimits& limits, const std::shared_ptr<DiagramHistory>& history);
void addDriveRoutes(Router& router, Store& store, UsageLimits& limits);
// Revisions of a diagram and the trash.
void addRevisionRoutes(
    Router& router, Store& store, UsageLimits& limits, const std::shared_ptr<DiagramHistory>& history);
void addUpdateRoutes(Router& router, Store& store, DownloadLinks& links);

// Who a list is for: the desktop app, or the account page, which shows a little more. The
// page's routes answer with the same handlers as the app's; only how they sign the user in
// differs (see BrowserSessions).
enum class ListFor { App, AccountPage };
// The user's diagrams; for the page with "history": true, as it offers each one's versions.
Reply listDiagrams(Store& store, const Call& call, ListFor audience);
// The newest revisions of diagram {id}, paged by ?before=<revision> and ?limit=<count>
// (50 at a time for the app, 100 for the page); for the page with the diagram's current
// revision as "current".
Reply listRevisions(Store& store, const Call& call, ListFor audience);
// The user's drive files.
Reply listDriveFiles(Store& store, const Call& call);

} // namespace lumora
