#pragma once

#include "auth.h"
#include "diagramhistory.h"
#include "router.h"
#include "store.h"
#include "usagelimits.h"

#include <memory>

namespace lumora {

// The account page at /account: its files, and the JSON routes under /account/api it
// calls with the browser's session cookie. tls: the service is reached over HTTPS.
void addAccountPageRoutes(Router& router, Store& store, Auth& auth, UsageLimits& limits,
    const std::shared_ptr<DiagramHistory>& history, bool tls);

} // namespace lumora
