#pragma once

#include "auth.h"
#include "router.h"
#include "store.h"
#include "usagelimits.h"

// The account page at /account: its files, and the JSON routes under /account/api it
// calls with the browser's session cookie. tls: the service is reached over HTTPS.
void addAccountPageRoutes(Router& router, Store& store, Auth& auth, UsageLimits& limits, bool tls);
