#pragma once

#include "auth.h"
#include "diagramhistory.h"
#include "downloadlinks.h"
#include "router.h"
#include "store.h"
#include "usagelimits.h"

#include <memory>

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
