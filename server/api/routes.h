#pragma once

#include "auth.h"
#include "downloadlinks.h"
#include "router.h"
#include "store.h"
#include "usagelimits.h"

// The service's route groups; each adds its routes to the router.
void addAccountRoutes(Router& router, Store& store, Auth& auth);
void addDiagramRoutes(Router& router, Store& store, UsageLimits& limits);
void addDriveRoutes(Router& router, Store& store, UsageLimits& limits);
// Revisions of a diagram and the trash.
void addRevisionRoutes(Router& router, Store& store, UsageLimits& limits);
void addUpdateRoutes(Router& router, Store& store, DownloadLinks& links);
